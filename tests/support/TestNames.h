// testNameOf: readable, stable names for the rows of parameterised test tables, so that each row
// can be selected by name (ctest -R, --gtest_filter).
#pragma once

#include <string>

// The description's words joined in CamelCase, everything but ASCII letters and digits dropped:
// "bank beyond the list" gives BankBeyondTheList.
std::string testNameOf(const std::string& description);

// The name generator of a table whose rows describe themselves in their field `description`.
struct NameFromDescription {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return testNameOf(info.param.description);
    }
};
