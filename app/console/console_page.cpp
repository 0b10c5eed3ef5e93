/*
 * Exposes the build's embedded page table as a read-only span.
 */
#include "app/console/console_page.h"

#include "console_page_data.h"

std::span<const ConsolePageFile> console_page_files()
{
    return console_page_table;
}
