// Subcommands of velmora-tool. Each takes the arguments after its own name
// (argv[0] is the subcommand) and returns the process exit code.
#pragma once

int pak_command(int argc, char** argv);      // pak create|list|extract|test
int scene_command(int argc, char** argv);    // scene info|convert
int picture_command(int argc, char** argv);  // picture info|convert
// `scene convert IN OUT.e3d`, called by scene_command.
int scene_convert_command(int argc, char** argv);
