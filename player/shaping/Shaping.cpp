/*
 * Joins the equalizer and pitch wiring into the constructor's single shaping call.
 */
#include "player/shaping/Shaping.h"

#include "player/shell/Painel.h"

namespace player {

void wireEqualizer(Painel& p);
void wirePitch(Painel& p);

void wireShaping(Painel& p) {
    wireEqualizer(p);
    wirePitch(p);
}

}  // namespace player
