#include "player/shell/Painel.h"
#include "player/transport/Transport.h"

namespace player {

void wireBuffering(Painel& p) {
    p.BufferSwitch.onChange = [&p] {
        int position = p.BufferSwitch.position();
        p.WaveOut.stop();
        p.WaveOut.close();
        if (position == 0) {
            p.WaveOut.setBufferSize(5120);
            p.BufferMode = 0;
        } else {
            p.WaveOut.setBufferSize(10240);
            p.BufferMode = 1;
        }
        p.WaveOut.open();
        p.WaveOut.start();
        Stop(p);
    };
    // The device failed or was lost: close it; only the buffer switch opens it again.
    p.WaveOut.onDeviceFailed = [&p] { p.WaveOut.close(); };
}

}  // namespace player
