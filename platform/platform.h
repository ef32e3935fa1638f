// The program's one window onto the operating system, by concern: text and native strings (text.h),
// failures (error.h), the attribute word (attributes.h), one file (files.h), paths (paths.h), the walk's
// folders (folders.h), the process (system.h) and the private folders. Everything else calls only these;
// platform/posix/ implements them for Linux, platform/windows/ for Windows.
#pragma once

#include "platform/attributes.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/privatefolder.h"
#include "platform/system.h"
#include "platform/text.h"
