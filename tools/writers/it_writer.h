// Impulse Tracker module writer: the song generator builds an ItModule and
// writes it. Declared by the song's owner; see it_writer.cpp.
#pragma once
