/*
 * Builds the DMX patch from the [dmx] table and, if that names one, a separate patch file. Placing
 * goes from general to particular, each step writing over the last: all lights in one row, then
 * groups, then single lights, with the patch file after config.toml at both of the last two steps.
 * Every table is read through a TableAt, which carries the file and key path that error messages
 * need. A missing key leaves a default or an earlier value in place, while an unknown key, a wrong
 * type or a value out of range throws.
 */
#include "app/settings/dmx_settings.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "app/settings/settings_file.h"

namespace {

using namespace lights_layout;

// A table of a settings file: which file, and its keys' path in it.
struct TableAt {
    // Both references point at objects the caller owns, so the document and the file name must
    // outlive each TableAt made from them.
    const toml::value& value;
    const std::string& file;
    std::string keys; // "dmx", "dmx.group.front", "group.front" in a patch file
};

std::string key_of(const TableAt& table, const std::string& key)
{
    return table.keys.empty() ? key : table.keys + "." + key;
}

// Callers rely on this not returning: they use a found value, footprint or light straight after
// the check whose failing branch calls it.
[[noreturn]] void refuse(const TableAt& table, const std::string& problem)
{
    throw settings_error(table.file, problem);
}

// A misspelt key would otherwise leave a light where the crew did not put it.
void refuse_unknown_keys(const TableAt& table, std::initializer_list<const char*> known)
{
    for (const auto& [key, value] : table.value.as_table()) {
        if (std::find(known.begin(), known.end(), key) != known.end())
            continue;
        std::string list;
        for (const char* each : known)
            list += (list.empty() ? "" : ", ") + std::string(each);
        refuse(table, key_of(table, key) + " is not a DMX setting (the settings here are " + list + ")");
    }
}

const toml::value* find(const TableAt& table, const char* key)
{
    const auto& values = table.value.as_table();
    const auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
}

// Empty when the key is missing; both bounds are allowed values. Callers test whether there is a
// value, not what it is, so universe 0 counts as given.
std::optional<int64_t> integer_at(const TableAt& table, const char* key, int64_t lowest, int64_t highest,
                                  const std::string& range_text)
{
    const toml::value* value = find(table, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_integer())
        refuse(table, key_of(table, key) + " must be an integer");
    const int64_t written = value->as_integer();
    if (written < lowest || written > highest)
        refuse(table, key_of(table, key) + " must be " + range_text + ", not " + std::to_string(written));
    return written;
}

std::optional<std::string> text_at(const TableAt& table, const char* key)
{
    const toml::value* value = find(table, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_string())
        refuse(table, key_of(table, key) + " must be a string");
    return value->as_string().str;
}

// The key path grows with each step: "group" under "dmx" becomes "dmx.group", but stays "group" at
// the top of a patch file.
std::optional<TableAt> subtable_at(const TableAt& table, const std::string& key)
{
    const toml::value* value = find(table, key.c_str());
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_table())
        refuse(table, key_of(table, key) + " must be a table");
    return TableAt{*value, table.file, key_of(table, key)};
}

// A key that fixture_at learns to read must be added here and to the list in read_dmx_settings, or
// refuse_unknown_keys turns it away.
constexpr std::initializer_list<const char*> fixture_keys = {"universe", "address", "footprint"};

// Where a fixture table puts its lights; keys it leaves out keep `placed`.
// Whether the lights placed in a row after it still fit is the patch check's.
DmxFixture fixture_at(const TableAt& table, const DmxFixture& placed, bool address_required)
{
    DmxFixture fixture = placed;
    // Replaces any setting copied from `placed`, so a fixture names the table that placed it last,
    // such as "config.toml: dmx.group.front".
    fixture.setting = table.file + ": " + table.keys;
    if (auto universe = integer_at(table, "universe", 0, UINT32_MAX, "an OLA universe from 0 to 4294967295"))
        fixture.universe = static_cast<uint32_t>(*universe);
    if (auto address = integer_at(table, "address", 1, dmx_channels_per_universe, "a DMX channel from 1 to 512"))
        fixture.address = *address;
    else if (address_required)
        refuse(table, key_of(table, "address") + " is missing: give the first DMX channel, 1 to 512");
    if (auto name = text_at(table, "footprint")) {
        const std::optional<DmxFootprint> footprint = dmx_footprint_named(*name);
        if (!footprint)
            refuse(table,
                   key_of(table, "footprint") + " must be \"rgb\", \"rgbw\" or \"dimmer-rgb\", not \"" + *name + "\"");
        fixture.footprint = *footprint;
    }
    return fixture;
}

void place_groups(DmxPatch& patch, const TableAt& groups, const DmxFixture& block)
{
    refuse_unknown_keys(groups, {"front", "back", "left", "right"});
    for (size_t group = 0; group < group_count; ++group) {
        if (auto table = subtable_at(groups, group_names[group])) {
            refuse_unknown_keys(*table, fixture_keys);
            // Each group starts from `block`, not from its lights' present places. A group table
            // in the patch file therefore does not inherit a universe or footprint from the same
            // group in config.toml.
            place_in_a_row(patch, group_first_entry[group], group_first_entry[group + 1],
                           fixture_at(*table, block, true));
        }
    }
}

void place_lights(DmxPatch& patch, const TableAt& lights)
{
    for (const auto& each : lights.value.as_table()) {
        const std::string& key = each.first;
        // Keys are compared as text, so "7" is light 7 but "07" is refused. The position found in
        // light_ids, not the id itself, is the index into patch.fixtures.
        const auto entry =
            std::find_if(light_ids.begin(), light_ids.end(), [&key](uint8_t id) { return std::to_string(id) == key; });
        if (entry == light_ids.end())
            refuse(lights, key_of(lights, key) + ": there is no light " + key + " (the lights are 0 to 23)");
        const TableAt table = *subtable_at(lights, key);
        refuse_unknown_keys(table, fixture_keys);
        DmxFixture& fixture = patch.fixtures[static_cast<size_t>(entry - light_ids.begin())];
        // Starts from the light's present fixture, so universe and footprint carry over from its
        // group or the whole row; the address must be given.
        fixture = fixture_at(table, fixture, true);
    }
}

// The group and light tables of a patch file named by dmx.patch, a path
// taken from config.toml's own folder.
toml::value read_patch_file(const TableAt& dmx, const std::string& name, std::string& file)
{
    // An absolute name replaces the folder, as the path operator / does. `file` is set before
    // reading because later TableAt values refer to it.
    file = (std::filesystem::path(dmx.file).parent_path() / name).string();
    return read_settings_document(file);
}

} // namespace

std::optional<DmxPatch> read_dmx_settings(const toml::value& document, const std::string& path)
{
    if (!document.contains("dmx"))
        return std::nullopt;
    const TableAt top{document, path, ""};
    const TableAt dmx = *subtable_at(top, "dmx");
    refuse_unknown_keys(dmx,
                        {"universe", "address", "footprint", "refresh_rate", "daemon_port", "patch", "group", "light"});
    DmxPatch patch;
    if (auto rate = integer_at(dmx, "refresh_rate", 1, 44, "1 to 44 frames a second (DMX512 takes 44 at most)"))
        patch.refresh_rate = static_cast<int>(*rate);
    if (auto port = integer_at(dmx, "daemon_port", 1, 65535, "a TCP port from 1 to 65535"))
        patch.daemon_port = static_cast<uint16_t>(*port);

    // The address may be left out here, unlike in group and light tables; the fixture's default
    // then stands.
    const DmxFixture block = fixture_at(dmx, DmxFixture{}, false);
    place_in_a_row(patch, 0, entry_count, block);

    std::string patch_file;
    std::optional<toml::value> patch_document;
    if (auto name = text_at(dmx, "patch"))
        patch_document = read_patch_file(dmx, *name, patch_file);
    // file_top refers to patch_document and patch_file, so they are declared first and stay
    // unchanged from here on. A TableAt has reference members and cannot be assigned, hence
    // emplace().
    std::optional<TableAt> file_top;
    if (patch_document) {
        file_top.emplace(TableAt{*patch_document, patch_file, ""});
        refuse_unknown_keys(*file_top, {"group", "light"});
    }

    // Groups from both files come before lights from either. Otherwise a group in the patch file
    // would undo a single light placed in config.toml.
    for (const std::optional<TableAt>& where : {std::optional<TableAt>(dmx), file_top})
        if (where)
            if (auto groups = subtable_at(*where, "group"))
                place_groups(patch, *groups, block);
    for (const std::optional<TableAt>& where : {std::optional<TableAt>(dmx), file_top})
        if (where)
            if (auto lights = subtable_at(*where, "light"))
                place_lights(patch, *lights);

    // Runs after all tables are applied, so it judges the final places and not ones that a later
    // table replaced.
    if (auto problem = dmx_patch_problem(patch))
        throw ConfigError(*problem);
    return patch;
}
