// The whole window layer in one include.
#pragma once

#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/types.h"
#include "platform/vk.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "platform/window/ui.h"
#include "platform/window/wconst.h"
#include "platform/window/window.h"
