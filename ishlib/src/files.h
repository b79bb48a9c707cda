#pragma once

// The reading and the writing of files, each in a header of its own: the descriptor (fd.h), the reader
// (input.h), the output folder held open (folder.h), where written bytes go (writer.h), the file written
// whole or not at all with its sweep and signals, and the scratch file (tempfile.h), and the buffer
// written behind (outbuffer.h).
#include "fd.h"
#include "folder.h"
#include "input.h"
#include "outbuffer.h"
#include "tempfile.h"
#include "writer.h"
