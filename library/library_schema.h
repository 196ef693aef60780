#pragma once
// The library's schema as numbered migrations (library/schema/NNNN_name.sql), embedded into the
// program when it is built. A file at version N has had migrations 1..N applied, each in a
// transaction of its own, and says so in its user_version.

#include <string_view>
#include <vector>

struct TMigration {
    int Version;
    std::string_view Name;
    std::string_view Sql;
};

// In the order of their numbers, which run from 1 without gaps.
const std::vector<TMigration>& Migrations();
