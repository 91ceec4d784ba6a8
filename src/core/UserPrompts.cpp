/*
 * Holds the installed prompts pointer, not owned; get falls back to the logging default.
 */
#include "UserPrompts.h"

namespace
{
UserPrompts defaultPrompts;
UserPrompts* installedPrompts = nullptr;
} // namespace

UserPrompts& UserPrompts::get()
{
    return installedPrompts != nullptr ? *installedPrompts : defaultPrompts;
}

void UserPrompts::install (UserPrompts* prompts) { installedPrompts = prompts; }
