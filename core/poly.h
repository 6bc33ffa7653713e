// The object core's public face: what class modules, the kernel and programs include.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "core/classdef.h"
#include "core/collector.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/install.h"
#include "core/instance.h"
#include "core/object.h"
#include "core/ops.h"

#pragma GCC visibility pop
