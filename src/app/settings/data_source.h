#pragma once
// Data-source definitions of the application server: the database path before the first comma, then
// comma-separated properties written as key, separator and value.

#include <string>
#include <string_view>

namespace app {

struct DataSourceDefinition {
    std::string databasePath;
    std::string user;
    std::string password;
    std::string codePage;
    std::string databaseType;
    std::string shadow;
};

// Splits a definition; properties whose key does not appear stay empty.
DataSourceDefinition ParseDataSource(std::string_view definition);

}  // namespace app
