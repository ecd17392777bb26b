#include "app/mix/MixRenderer.h"
