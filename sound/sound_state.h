// The sound module's records, shared by its device, loading and playback files.
#pragma once

#include "sound/sound.h"

SoundDevice& SoundDeviceRecord();
SoundSlotTable& SoundSlotRecord();
