// The object core's public face: what class modules, the kernel and programs include.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "classdef.h"
#include "collector.h"
#include "dispatch.h"
#include "error.h"
#include "install.h"
#include "instance.h"
#include "object.h"
#include "ops.h"

#pragma GCC visibility pop
