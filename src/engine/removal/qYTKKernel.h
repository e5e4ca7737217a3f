// The removal engine: registry reference helpers (the server file of a COM class, the Winlogon
// notification packages of a file, the registrations of a class and of a browser extension),
// the quarantine store and its copy, forced deletion and deletion at restart, the secure wipe.
// Also the computer's identity and the patching of the program's own code that undoes hooks.
// The clean-up after deletions reads the autorun catalogue, so it is engine/cleanup's.
//
// This header gathers the removal engine's parts; a part's own header declares only its concern.
#pragma once

// ChangeFileExt, which users of the removal engine had from here, is core's.
#include "engine/removal/qYTKKernelDelete.h"
#include "engine/removal/qYTKKernelIdentity.h"
#include "engine/removal/qYTKKernelPatch.h"
#include "engine/removal/qYTKKernelQuarantine.h"
#include "engine/removal/qYTKKernelReferences.h"
#include "engine/removal/qYTKKernelWipe.h"
