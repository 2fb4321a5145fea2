// Where the demo's content is: the archive to open and the directory under
// which the disk fallback reads "data\..." names. Looked up once at start,
// so that an installed or unpacked copy runs from any working directory.
#pragma once
#include <cstdio>

// What data_path_find chose, and what it looked at.
struct DataPaths {
  char pak[1024];       // the archive to open; empty: no archive
  char root[1024];      // prefix of disk names: "" (working directory) or a directory ending in '/'
  char message[3072];   // when nothing was found: a line naming every place searched
  int found;            // 1 when the archive is where pak says (or none was asked for)
};

// 1 when a regular file exists at path.
typedef int (*DataFileExists)(const char* path, void* context);

// The archive's default name, looked for when --pak is not given.
#define DATA_PAK_NAME "data.pak"

// Looks for the archive. With pak_option (the --pak value) only that name is
// used: "" means no archive, any other name is opened as given. Without it:
// "data.pak" in the working directory `cwd`, then beside the executable
// `exe_path` in ../share/velmora/ and ../share/games/velmora/ (the layout of
// `cmake --install` and of the Debian package). The disk fallback's root is
// the directory of the archive chosen. When nothing exists, `pak` and `root`
// stay what the working directory would give (the loaders then report what
// is missing) and `message` names what was searched. Either of exe_path and
// cwd may be null or empty when unknown. Returns `found`.
int data_path_find(const char* pak_option, const char* exe_path, const char* cwd, DataFileExists exists,
                   void* context, DataPaths* out);

// Removes "." and empty components and resolves ".." lexically in an
// absolute path (never above "/"). Other paths are left alone.
void data_path_normalise(char* path);

// The host's side: finds this process's executable and working directory,
// looks up the archive, hands it with the password to the virtual files and
// sets the disk root; when nothing is found, says so on `err`. Returns found.
int data_path_apply(const char* pak_option, const char* password, FILE* err);
