#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace plinkton::storage
{
// The names the product gives its own files where the files of different processes meet in one
// folder: "<pid>-<n>", the writer's process id and a count of its own. They name the process
// folders in an exports root and their lock files ("<pid>-<k>", "<pid>-<k>.lock"), the journals of
// pending prints ("<history>.pending-<pid>-<n>") and the hidden files of writes
// (".<name>.<pid>-<n>.tmp", and of lock files made under a hidden name first); the hidden files
// of renders have a scheme of their own (see hiddenRenderName). A name alone never makes a file the
// product's, since a user's may have any name: the sweeps of process folders and hidden files read
// the names back to find what may be the product's, and remove only what also carries the
// product's mark (OwnExports.h, SafeFile.h). A name counts as the product's only when it is written
// exactly as here: both numbers plain (digits only, no sign, no leading zero, not 0), the process
// id one a pid_t holds, the count one that 64 bits hold. Every writer counts from 1 (it adds one
// before it writes), and a number of 21 digits or more is nobody's.

struct ProcessAndCount
{
    pid_t process = 0;
    uint64_t count = 0;
};

// A number as the product writes one into a name, or nothing when `text` is not one.
std::optional<uint64_t> plainNumber (std::string_view text);

// "<pid>-<n>".
std::string processAndCountName (pid_t process, uint64_t count);

// The numbers of a name made by processAndCountName, or nothing when `name` is not one.
std::optional<ProcessAndCount> readProcessAndCount (std::string_view name);

// The name of a write's hidden file beside its target `targetName`: ".<name>.<pid>-<n>.tmp".
std::string hiddenWriteName (std::string_view targetName, pid_t process, uint64_t count);

// The target's name in a name made by hiddenWriteName, or an empty string when `name` is not one.
// Read byte for byte: a name that is no valid text still compares as what it is.
std::string targetOfHiddenWrite (std::string_view name);

// Who writes a render's hidden files: a word of lower-case letters ("job", "sync", "ready") and a
// count of its own, from 1.
struct RenderTag
{
    std::string word;
    uint64_t count = 0;
};

// The hidden file a render of target `index` (from 0) writes beside its target before it moves it
// over it: ".<word>-<count>-<index>.partial.wav".
std::string hiddenRenderName (const RenderTag& tag, uint64_t index);

// Whether `name` is one that hiddenRenderName makes: its word of lower-case letters, its count a
// plain number, its index 0 or a plain number.
bool isHiddenRenderName (std::string_view name);
} // namespace plinkton::storage
