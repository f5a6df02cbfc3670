// The world-building records: defaults, enumeration values and the shared geometry.

#include "world/level/WorldRecords.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace plinkton::world;

TEST (WorldRecords, DefaultDescriptor)
{
    // PreparedWorld's default descriptor must equal this one (checked below). A change to these
    // defaults therefore also shifts the frozen default-world digest.
    const WorldDescriptor d;
    EXPECT_EQ (d.version, 1);
    EXPECT_EQ (d.reserved1, 6);
    EXPECT_EQ (d.reserved2, 1);
    EXPECT_EQ (d.printHash, 0u);
    EXPECT_EQ (d.loopKey, 0u);
    EXPECT_EQ (d.arrangementVariant, 0);
    EXPECT_EQ (d.pickCount, 0u);
    EXPECT_EQ (d.worldId, 0);
    EXPECT_EQ (d.worldIdCheck, 0);
    EXPECT_EQ (d.seedA, 0u);
    EXPECT_EQ (d.seedB, 0u);
    EXPECT_EQ (d.skyVariant, 0);
    EXPECT_EQ (d.signature, 0u);
}

TEST (WorldRecords, DefaultPlanAndWorld)
{
    // The planner's default energy matches the plan's default energy of 0.5.
    EXPECT_EQ (PlannerOptions().energy, 0.5f);

    const MusicalVisualPlan plan;
    EXPECT_EQ (plan.loopQuarters, 0.0);
    EXPECT_EQ (plan.tempo, 120.0);
    EXPECT_EQ (plan.bars, 0);
    EXPECT_EQ (plan.density, 0.0f);
    EXPECT_EQ (plan.energy, 0.5f);
    EXPECT_TRUE (plan.events.empty() && plan.beats.empty() && plan.holdPoints.empty());

    const PreparedWorld world;
    // The world's defaults equal defaultBaseLine and defaultChasmFloor from the SharedGeometry
    // test.
    EXPECT_EQ (world.baseLine, 184.0f);
    EXPECT_EQ (world.chasmFloor, 218.0f);
    EXPECT_EQ (world.routeLength, 0.0f);
    EXPECT_EQ (world.worldId, 0);
    EXPECT_EQ (world.skyVariant, 0);
    EXPECT_EQ (world.signature, 0u);
    EXPECT_TRUE (world.layoutKey.empty());
    EXPECT_EQ (world.plan.tempo, 120.0);
    EXPECT_EQ (world.plan.energy, 0.5f);
    EXPECT_EQ (world.descriptor, WorldDescriptor());

    const BuildResult result;
    // A default result holds no world and has made no attempts.
    EXPECT_EQ (result.world, nullptr);
    EXPECT_EQ (result.attempts, 0);
    EXPECT_FALSE (result.fallback);
    EXPECT_TRUE (result.log.isEmpty());

    const ValidationReport report;
    // A default report is not ok, so success must be set explicitly.
    EXPECT_FALSE (report.ok);
    EXPECT_TRUE (report.problems.empty());

    const TerrainSegment segment;
    // -1 marks that no piece, support piece or ledge index has been assigned.
    EXPECT_EQ (segment.piece, -1);
    EXPECT_EQ (segment.supportPiece, -1);
    EXPECT_EQ (segment.ledgeLeft, -1);
    EXPECT_EQ (segment.ledgeRight, -1);

    EXPECT_EQ (TraversalStep().cueId, 0);
    EXPECT_EQ (TraversalStep().jumpHeight, 0.0f);
}

TEST (WorldRecords, EnumerationValues)
{
    // These fail at compile time, not at run time, if an enumeration's underlying type stops being
    // uint8_t.
    static_assert (std::is_same_v<std::underlying_type_t<VisualAction>, uint8_t>);
    static_assert (std::is_same_v<std::underlying_type_t<TraversalKind>, uint8_t>);
    static_assert (std::is_same_v<std::underlying_type_t<SegmentKind>, uint8_t>);
    static_assert (std::is_same_v<std::underlying_type_t<PropLayer>, uint8_t>);
    static_assert (std::is_same_v<PropClearance, uint8_t>);

    // VisualAction is checked at 0 and 2 through 6. The value 1 is not pinned here.
    EXPECT_EQ (static_cast<int> (VisualAction::none), 0);
    EXPECT_EQ (static_cast<int> (VisualAction::jump), 2);
    EXPECT_EQ (static_cast<int> (VisualAction::collect), 3);
    EXPECT_EQ (static_cast<int> (VisualAction::attack), 4);
    EXPECT_EQ (static_cast<int> (VisualAction::bassAccent), 5);
    EXPECT_EQ (static_cast<int> (VisualAction::restPose), 6);

    EXPECT_EQ (static_cast<int> (TraversalKind::run), 0);
    EXPECT_EQ (static_cast<int> (TraversalKind::idle), 1);
    EXPECT_EQ (static_cast<int> (TraversalKind::jump), 2);
    EXPECT_EQ (static_cast<int> (TraversalKind::attack), 3);
    EXPECT_EQ (static_cast<int> (TraversalKind::reach), 4);
    EXPECT_EQ (static_cast<int> (TraversalKind::land), 5);
    EXPECT_EQ (static_cast<int> (TraversalKind::skid), 6);
    EXPECT_EQ (static_cast<int> (TraversalKind::victory), 7);

    EXPECT_EQ (static_cast<int> (SegmentKind::ground), 0);
    EXPECT_EQ (static_cast<int> (SegmentKind::platform), 1);
    EXPECT_EQ (static_cast<int> (SegmentKind::bridge), 2);
    EXPECT_EQ (static_cast<int> (SegmentKind::pillar), 3);
    EXPECT_EQ (static_cast<int> (SegmentKind::gap), 4);

    EXPECT_EQ (static_cast<int> (PropLayer::far), 0);
    EXPECT_EQ (static_cast<int> (PropLayer::mid), 1);
    EXPECT_EQ (static_cast<int> (PropLayer::ground), 2);
    EXPECT_EQ (static_cast<int> (PropLayer::fore), 3);
}

TEST (WorldRecords, SharedGeometry)
{
    EXPECT_EQ (pictureWidth, 440.0f);
    EXPECT_EQ (pictureHeight, 240.0f);
    EXPECT_EQ (routeScale, 32.0f);
    EXPECT_EQ (defaultBaseLine, 184.0f);
    EXPECT_EQ (baseLineChoices[0], 176.0f);
    EXPECT_EQ (baseLineChoices[1], 184.0f);
    EXPECT_EQ (baseLineChoices[2], 192.0f);
    EXPECT_EQ (defaultChasmFloor, 218.0f);
    EXPECT_EQ (walkableTopMin, 120.0f);
    EXPECT_EQ (walkableTopMax, 210.0f);
    EXPECT_EQ (gapTop, 240.0f);
    EXPECT_EQ (bandLine, 218.0f);
    // With the default baseline of 184, the far band must end at 144.
    EXPECT_EQ (farBandBottom (184.0f), 144.0f);
    EXPECT_EQ (layerSlotWidth, 96.0f);
}

TEST (WorldRecords, LayerParallaxAndPeriods)
{
    // Seven bars (896 px): no far layer. Eight bars (1024 px): far parallax 0.5, a period of 512.
    EXPECT_EQ (farParallax (896.0f), 0.0f);
    // Both measured cases fit period = parallax × route length: 0.5 × 1024 = 512 and 1.25 × 1024 =
    // 1280. At 896 the far parallax is 0, so the period is 0 too.
    EXPECT_EQ (layerPeriod (PropLayer::far, 896.0f), 0.0f);
    EXPECT_EQ (farParallax (1024.0f), 0.5f);
    EXPECT_EQ (layerPeriod (PropLayer::far, 1024.0f), 512.0f);
    EXPECT_EQ (farParallax (0.0f), 0.0f);
    // Doubling the route to 2048 halves the far parallax to 0.25, which keeps the far period at
    // 512.
    EXPECT_EQ (farParallax (2048.0f), 0.25f);

    // Only the far layer depends on route length in the cases shown. Mid, ground and fore give
    // 0.5, 1.0 and 1.25 here.
    EXPECT_EQ (layerParallax (PropLayer::mid, 1024.0f), 0.5f);
    EXPECT_EQ (layerParallax (PropLayer::ground, 1024.0f), 1.0f);
    EXPECT_EQ (layerParallax (PropLayer::fore, 1024.0f), 1.25f);
    EXPECT_EQ (layerPeriod (PropLayer::fore, 1024.0f), 1280.0f);
}
