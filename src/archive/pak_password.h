// The production's archive password: the default of a setting that the
// environment and the command line override on the desktop. The build packs
// data.pak with it (cmake/pak.cmake reads it from this line), and every host
// opens the archive with it, so it is written in this one place.
#pragma once
#define PAK_PASSWORD_DEFAULT "qorvashel"
