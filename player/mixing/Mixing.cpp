/*
 * Sets up all the mixing handlers of one panel by calling each part's wiring function in turn.
 */
#include "player/mixing/Mixing.h"

#include "player/shell/Painel.h"

namespace player {

void wireVolume(Painel& p);
void wireMixTime(Painel& p);
void wireAutoMix(Painel& p);
void wireNext(Painel& p);

void wireMixing(Painel& p) {
    wireVolume(p);
    wireMixTime(p);
    wireAutoMix(p);
    wireNext(p);
    wireSongOptions(p);
}

}  // namespace player
