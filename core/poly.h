// The object core's public face: what class modules, the kernel and programs include.
#pragma once

#include "core/classdef.h"
#include "core/collector.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/install.h"
#include "core/instance.h"
#include "core/object.h"
#include "core/ops.h"
