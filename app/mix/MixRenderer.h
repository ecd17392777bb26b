#pragma once
// The headless renderer behind corvane-mix: the player on the virtual clock
// with the offline output instead of the device.
