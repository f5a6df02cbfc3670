/*
 * Sorts kit props into coarse classes by searching their role and cluster texts for keywords,
 * ignoring case. The keyword tests feed three derived classes: the ground fillers, the natural
 * props and the clearance a placed prop needs. instanceClearance uses fillerProps for medium props
 * and isNaturalProp for large ones. No state is shared; each call reads only the kit it is given.
 */
#include "world/level/props/PropClasses.h"

#include <algorithm>

namespace plinkton::world::detail
{
bool containsWord (const juce::String& text, std::string_view word) noexcept
{
    // The raw UTF-8 bytes are searched. Only the text's A-Z letters are folded, so the word must
    // already be lower-case: "Rock" matches "rock", but the word "ROCK" never matches.
    const std::string_view bytes (text.toRawUTF8());
    const auto foldedEqual = [] (char c, char lower)
    {
        return (c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c) == lower;
    };

    return std::search (bytes.begin(), bytes.end(), word.begin(), word.end(), foldedEqual) != bytes.end();
}

bool containsAnyWord (const juce::String& text, std::span<const std::string_view> words) noexcept
{
    return std::any_of (words.begin(), words.end(), [&] (std::string_view word) { return containsWord (text, word); });
}

bool isStructuralRole (const juce::String& role) noexcept { return containsAnyWord (role, kStructuralWords); }

bool isReadableFaceRole (const juce::String& role) noexcept { return containsAnyWord (role, kReadableFaceWords); }

std::vector<int> fillerProps (const WorldKit& kit)
{
    std::vector<int> natural;
    std::vector<int> vegetation;

    for (size_t i = 0; i < kit.props.size(); ++i)
    {
        const KitProp& prop = kit.props[i];
        const bool validFrame = prop.frame >= 0 && static_cast<size_t> (prop.frame) < kit.frames.size();

        if (! validFrame || prop.placement != Placement::ground || prop.size != PropSize::medium)
            continue;

        // A natural role is taken first. A vegetation cluster counts only when the role is not
        // structural, so role "lamp" in cluster "garden" is left out.
        if (containsAnyWord (prop.role, kNaturalWords))
            natural.push_back (static_cast<int> (i));
        else if (! isStructuralRole (prop.role) && containsAnyWord (prop.cluster, kVegetationWords))
            vegetation.push_back (static_cast<int> (i));
    }

    // Two or more natural fillers are enough on their own. With one or none, the vegetation ones
    // join them: natural {3} and vegetation {1, 7} give {1, 3, 7}.
    if (natural.size() >= 2 || vegetation.empty())
        return natural;

    // At most one natural prop: every candidate of either list, in index order.
    std::vector<int> both;
    both.reserve (natural.size() + vegetation.size());
    // Both lists are ascending and disjoint, so the merge stays ascending, which the binary_search
    // in instanceClearance needs.
    std::merge (natural.begin(), natural.end(), vegetation.begin(), vegetation.end(), std::back_inserter (both));
    return both;
}

bool isNaturalProp (const WorldKit& kit, int index)
{
    if (index < 0 || static_cast<size_t> (index) >= kit.props.size())
        return false;

    const KitProp& prop = kit.props[static_cast<size_t> (index)];

    if (isStructuralRole (prop.role))
        return false;

    // This test comes after the structural one, so a structural water prop stays not natural.
    if (prop.placement == Placement::water && containsWord (prop.role, "water"))
        return true;

    return containsAnyWord (prop.role, kNaturalWords) || containsAnyWord (prop.role, kTreeWords)
           || containsAnyWord (prop.cluster, kVegetationWords);
}

PropClearance instanceClearance (const WorldKit& kit, const PropInstance& prop)
{
    if (! prop.ambient)
    {
        // Origin codes decide only for non-ambient instances. An ambient one falls through to its
        // kitProp index.
        if (prop.origin >= 5100 && prop.origin <= 5199)
            return 4;
        if (prop.origin >= 5200 && prop.origin <= 5299)
            return 1;
        if (prop.origin >= 5300 && prop.origin <= 5399)
            return 0;
    }

    const int index = prop.kitProp;

    if (index < 0 || static_cast<size_t> (index) >= kit.props.size())
        return 5;

    switch (kit.props[static_cast<size_t> (index)].size)
    {
        case PropSize::small: return 0;
        case PropSize::medium:
        {
            // The filler list is rebuilt on each medium query, at a cost that grows with the kit's
            // prop count.
            const std::vector<int> fillers = fillerProps (kit);
            return std::binary_search (fillers.begin(), fillers.end(), index) ? 3 : 4;
        }
        case PropSize::large: return isNaturalProp (kit, index) ? 2 : 4;
        case PropSize::landmark: return 5;
    }

    return 5;
}
} // namespace plinkton::world::detail
