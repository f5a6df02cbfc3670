// Temporary: accepts every world until the validator lands.
#include "world/level/WorldBuilder.h"

namespace plinkton::world
{
ValidationReport WorldBuilder::validate (const PreparedWorld&, const WorldKit&)
{
    ValidationReport report;
    report.ok = true;
    return report;
}
} // namespace plinkton::world
