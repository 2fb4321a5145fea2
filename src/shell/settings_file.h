// The remembered setup choice: a small ini file that the setup window's Run
// writes and the next start reads under the command line. It holds the
// display and sound fields and vsync only; the archive, its password and
// capture options are never written. Failures are one warning line on `err`
// and leave the records as they were.
#pragma once
#include <cstddef>
#include <cstdio>

#include "shell/settings.h"

// $XDG_CONFIG_HOME/velmora/settings.ini, or ~/.config/velmora/settings.ini
// when the variable is unset or empty. 1 on success; 0 when neither variable
// gives a directory or the name does not fit in `cap` bytes.
int settings_file_path(char* path, size_t cap);

// Reads the file into the records. 1 when read; 0 when there is no file
// (silently); -1 when it cannot be read or is damaged (a line that is not
// `key=value`, a section or a comment; a value out of range), after one
// warning. Keys it does not know are skipped.
int settings_file_read(const char* path, DemoSettings* settings, SetupOptions* options, FILE* err);

// The reader's parser on bytes from memory: 1 when applied; 0 when damaged,
// with the line's number in *bad_line (0 when the bytes are no text file: a
// zero byte, or more than 64 KiB); the records are then untouched.
int settings_file_parse(const char* bytes, size_t size, DemoSettings* settings, SetupOptions* options,
                        int* bad_line);

// Writes the choice, creating the file's directory when missing; the file is
// replaced whole, never left half written. 1 on success; 0 after a warning.
int settings_file_write(const char* path, const DemoSettings* settings, const SetupOptions* options,
                        FILE* err);

// The precedence of the sources: defaults, then the file at `path` (none when
// null, and never in capture mode), then the command line. Results as
// setup_dialog; on a bad option nothing is read.
int settings_merge(int argc, char** argv, const char* path, DemoSettings* settings, SetupOptions* options,
                   int* exit_code, FILE* out, FILE* err);
