/*
 * Decides whether a console request may go ahead, from its headers and query parameter alone. The
 * token is checked first, for reads and commands alike; a command must then also pass the host,
 * origin and content type checks in that order. The first check that fails gives the verdict,
 * which also serves as the index of the reason text sent back.
 */
#include "app/console/console_access.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>
#include <string>

namespace {

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts matter because tolower is undefined for negative char values.
bool same_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The token as "Authorization: Bearer TOKEN" (the scheme in any case) or as
// the query parameter.
bool carries_token(const std::string& token, const ConsoleRequestFacts& facts)
{
    // The trailing space is part of the scheme, so the token starts right after it: "Bearer abc"
    // has 10 characters, 7 for the scheme and 3 for the token. A header with nothing after the
    // scheme is not compared at all.
    constexpr std::string_view scheme = "bearer ";
    const std::string_view header = facts.authorization;
    if (header.size() > scheme.size() && same_ignoring_case(header.substr(0, scheme.size()), scheme) &&
        same_token(token, header.substr(scheme.size()))) {
        return true;
    }
    // Reached with a wrong header as well as with none, so a correct parameter is still enough.
    return facts.tokenParameter && same_token(token, *facts.tokenParameter);
}

// Served on every address of the machine, a page may be reached by any of
// them, but only by an address: a host name could be another site's, made
// to point here (DNS rebinding).
bool is_any_address_of_this_machine(std::string_view name)
{
    static const std::regex dotted(R"(^[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}$)");
    return same_ignoring_case(name, "localhost") || std::regex_match(name.begin(), name.end(), dotted);
}

bool names_the_served_address(const ConsoleAccessRules& rules, std::string_view host)
{
    // The colon belongs to the match: with port 80, a bare "80" would also match the end of
    // "localhost:8080".
    const std::string port = ":" + std::to_string(rules.port);
    if (!host.ends_with(port)) {
        return false;
    }
    const std::string_view name = host.substr(0, host.size() - port.size());
    // The wildcard address is not one a browser would name, so the host is judged by its form
    // instead of being compared with it.
    if (rules.address == every_address) {
        return is_any_address_of_this_machine(name);
    }
    return same_ignoring_case(name, rules.address) ||
           (is_loopback_address(rules.address) && same_ignoring_case(name, "localhost"));
}

// "application/json", with parameters such as a charset after a ';'.
bool is_json(std::string_view contentType)
{
    // Without a ';' find gives npos and substr keeps the whole text. For "application/json ;
    // charset=utf-8" the last character that is not a space is at 15, so 16 characters are
    // compared.
    const std::string_view type = contentType.substr(0, contentType.find(';'));
    const size_t last = type.find_last_not_of(' ');
    return same_ignoring_case(type.substr(0, last == std::string_view::npos ? 0 : last + 1), "application/json");
}

} // namespace

bool is_loopback_address(const std::string& address)
{
    return address.starts_with("127.");
}

bool same_token(std::string_view expected, std::string_view given)
{
    if (expected.size() != given.size()) {
        return false;
    }
    // Differing bits are gathered over the whole length; returning at the first mismatch would let
    // the time taken show where it was.
    unsigned char difference = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    }
    return difference == 0;
}

AccessVerdict check_console_access(const ConsoleAccessRules& rules, const ConsoleRequestFacts& facts)
{
    if (!rules.token.empty() && !carries_token(rules.token, facts)) {
        return AccessVerdict::token;
    }
    if (!facts.command) {
        return AccessVerdict::allowed;
    }
    if (!names_the_served_address(rules, facts.host)) {
        return AccessVerdict::host;
    }
    if (facts.origin && !same_ignoring_case(*facts.origin, "http://" + facts.host)) {
        return AccessVerdict::origin;
    }
    if (!is_json(facts.contentType)) {
        return AccessVerdict::content_type;
    }
    return AccessVerdict::allowed;
}

const char* access_refusal_reason(AccessVerdict verdict)
{
    // In the order of AccessVerdict.
    static constexpr std::array<const char*, 5> reasons = {
        "allowed",
        "the console's token is missing or wrong",
        "the Host header does not name the console's address",
        "commands are taken from the console's own page only",
        "a command is sent as application/json",
    };
    // An enumerator inserted before content_type without its text fails the build here instead of
    // shifting the reasons.
    static_assert(static_cast<size_t>(AccessVerdict::content_type) + 1 == reasons.size());
    return reasons[static_cast<size_t>(verdict)];
}
