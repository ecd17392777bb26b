<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>Accessible</name>
    <message>
        <source>LED display</source>
        <translation>Mostrador de LEDs</translation>
    </message>
    <message>
        <source>a click switches the mini size</source>
        <translation>um clique alterna para o tamanho mini</translation>
    </message>
    <message>
        <source>Equalizer</source>
        <translation>Equalizador</translation>
    </message>
    <message>
        <source>Song</source>
        <translation>Música</translation>
    </message>
    <message>
        <source>Elapsed time</source>
        <translation>Tempo decorrido</translation>
    </message>
    <message>
        <source>Total time</source>
        <translation>Tempo total</translation>
    </message>
    <message>
        <source>Volume or pitch</source>
        <translation>Volume ou pitch</translation>
    </message>
    <message>
        <source>Time of day</source>
        <translation>Hora do dia</translation>
    </message>
    <message>
        <source>Volume level</source>
        <translation>Nível do volume</translation>
    </message>
    <message>
        <source>Pitch below zero</source>
        <translation>Pitch abaixo de zero</translation>
    </message>
    <message>
        <source>Pitch at zero</source>
        <translation>Pitch em zero</translation>
    </message>
    <message>
        <source>Pitch above zero</source>
        <translation>Pitch acima de zero</translation>
    </message>
    <message>
        <source>Song position</source>
        <translation>Posição da música</translation>
    </message>
    <message>
        <source>Reset pitch</source>
        <translation>Zerar o pitch</translation>
    </message>
    <message>
        <source>sets the pitch back to 0</source>
        <translation>volta o pitch a 0</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Mover para cima</translation>
    </message>
    <message>
        <source>moves the selected song up</source>
        <translation>move a música selecionada para cima</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Mover para baixo</translation>
    </message>
    <message>
        <source>moves the selected song down</source>
        <translation>move a música selecionada para baixo</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Lista de reprodução</translation>
    </message>
    <message>
        <source>Spectrum analyser</source>
        <translation>Analisador de espectro</translation>
    </message>
    <message>
        <source>Left VU meter</source>
        <translation>VU esquerdo</translation>
    </message>
    <message>
        <source>Right VU meter</source>
        <translation>VU direito</translation>
    </message>
    <message>
        <source>Peak level</source>
        <translation>Nível de pico</translation>
    </message>
    <message>
        <source>Oscilloscope</source>
        <translation>Osciloscópio</translation>
    </message>
    <message>
        <source>FFT points</source>
        <translation>pontos da FFT</translation>
    </message>
    <message>
        <source>the frequency that keeps its place when X Scale zooms</source>
        <translation>a frequência que fica no lugar quando o X Scale amplia</translation>
    </message>
    <message>
        <source>vertical zoom</source>
        <translation>zoom vertical</translation>
    </message>
    <message>
        <source>horizontal zoom</source>
        <translation>zoom horizontal</translation>
    </message>
    <message>
        <source>Decay </source>
        <translation>Decaimento </translation>
    </message>
    <message>
        <source>how fast the bars fall</source>
        <translation>a rapidez com que as barras caem</translation>
    </message>
    <message>
        <source>peak marker thickness</source>
        <translation>espessura das marcas de pico</translation>
    </message>
    <message>
        <source>Pick </source>
        <translation>Pico </translation>
    </message>
    <message>
        <source>how long a peak marker holds</source>
        <translation>quanto tempo uma marca de pico fica parada</translation>
    </message>
    <message>
        <source>how fast a peak marker falls</source>
        <translation>a rapidez com que uma marca de pico cai</translation>
    </message>
    <message>
        <source>Equalizer bypass</source>
        <translation>Desvio do equalizador</translation>
    </message>
    <message>
        <source>output buffer</source>
        <translation>buffer de saída</translation>
    </message>
    <message>
        <source>Auto MIX </source>
        <translation>Auto MIX </translation>
    </message>
    <message>
        <source>mix time</source>
        <translation>tempo de mixagem</translation>
    </message>
    <message>
        <source>restores the analyser&apos;s defaults; lit at the defaults</source>
        <translation>restaura os padrões do analisador; aceso quando nos padrões</translation>
    </message>
    <message>
        <source>Equalizer </source>
        <translation>Equalizador </translation>
    </message>
    <message>
        <source>gain in dB</source>
        <translation>ganho em dB</translation>
    </message>
    <message>
        <source>Rows</source>
        <translation>Linhas</translation>
    </message>
    <message>
        <source>Level </source>
        <translation>Nível </translation>
    </message>
    <message>
        <source>Pre-amp </source>
        <translation>Pré-amp </translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>option %1 needs a value</source>
        <translation>a opção %1 precisa de um valor</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>opção desconhecida %1</translation>
    </message>
    <message>
        <source>Copyright (C) 2026 The Corvane developers
License GPL-3.0-or-later: GNU GPL version 3 or later &lt;https://www.gnu.org/licenses/gpl.html&gt;.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
</source>
        <translation>Copyright (C) 2026 Os desenvolvedores do Corvane
Licença GPL-3.0-or-later: GNU GPL versão 3 ou posterior &lt;https://www.gnu.org/licenses/gpl.html&gt;.
Este é um software livre: você pode alterá-lo e redistribuí-lo.
NÃO HÁ GARANTIA, na extensão permitida pela lei.
</translation>
    </message>
    <message>
        <source>refused %1: %2</source>
        <translation>recusado %1: %2</translation>
    </message>
    <message>
        <source>Usage: corvane [FILE...]
       corvane --help | --version
Appends each song (MP3, WAV, FLAC, Ogg, Opus) and playlist file (M3L, M3U, M3U8, PLS)
to the playlist, in order; files it refuses are named on standard error.
With a player already running, hands the files to it.

  -h, --help     print this help and exit
      --version  print the version and exit
      --         every argument after it is a file
Qt&apos;s own options (-platform, -display, -style, ...) are passed to Qt.
</source>
        <translation>Uso: corvane [ARQUIVO...]
     corvane --help | --version
Acrescenta cada música (MP3, WAV, FLAC, Ogg, Opus) e lista de reprodução (M3L, M3U, M3U8, PLS)
à lista de reprodução, em ordem; os arquivos recusados são citados na saída de erro padrão.
Com um player já aberto, entrega os arquivos a ele.

  -h, --help     mostra esta ajuda e sai
      --version  mostra a versão e sai
      --         todo argumento depois dele é um arquivo
As opções do próprio Qt (-platform, -display, -style, ...) são passadas ao Qt.
</translation>
    </message>
    <message>
        <source>usage: corvane-mix [--settings FILE] [--mix-time MS] [--pitch V] [--next-at SECONDS]... [--skip-silence] [--level MODE] [--preamp DB] -o OUT.wav INPUT...
       corvane-mix --probe INPUT...
</source>
        <translation>uso: corvane-mix [--settings ARQUIVO] [--mix-time MS] [--pitch V] [--next-at SEGUNDOS]... [--skip-silence] [--level MODO] [--preamp DB] -o SAIDA.wav ENTRADA...
     corvane-mix --probe ENTRADA...
</translation>
    </message>
    <message>
        <source>Renders the player&apos;s auto-mix of the songs (MP3, WAV, FLAC, Ogg, Opus) and playlist files
(M3L, M3U, M3U8, PLS) into OUT.wav, 16-bit stereo at 44,100 Hz, and prints the track list.

      --settings FILE     the equalizer, volume and mix time of a TP.inf (never written)
      --mix-time MS       the overlap: 280, 1000, 2500 or 3500
      --pitch V           play at speed 1 + V/100, V from -20 to 20
      --next-at SECONDS   press Next at this time of the mix; may be repeated
      --skip-silence      start songs at their first sound, overlap from the last
      --level MODE        level loudness to -18 LUFS: song, album or off (default)
      --preamp DB         added to the levelling gain, -20 to 20
  -o OUT.wav              the output file
      --probe             print each input&apos;s length in ms, or &quot;rejected&quot;
  -h, --help              print this help and exit
      --version           print the version and exit
      --                  every argument after it is an input

Exit status: 0 done, 1 nothing could be rendered or written, 2 a usage error.
</source>
        <translation>Grava o auto-mix do player das músicas (MP3, WAV, FLAC, Ogg, Opus) e listas de reprodução
(M3L, M3U, M3U8, PLS) em SAIDA.wav, 16 bits estéreo a 44.100 Hz, e mostra a lista de faixas.

      --settings ARQUIVO  o equalizador, o volume e o tempo de mixagem de um TP.inf (nunca gravado)
      --mix-time MS       a sobreposição: 280, 1000, 2500 ou 3500
      --pitch V           toca na velocidade 1 + V/100, V de -20 a 20
      --next-at SEGUNDOS  aperta Next neste tempo do mix; pode ser repetido
      --skip-silence      começa as músicas no primeiro som, sobrepõe a partir do último
      --level MODO        nivela a sonoridade em -18 LUFS: song, album ou off (padrão)
      --preamp DB         somado ao ganho do nivelamento, -20 a 20
  -o SAIDA.wav            o arquivo de saída
      --probe             mostra a duração de cada entrada em ms, ou &quot;rejected&quot;
  -h, --help              mostra esta ajuda e sai
      --version           mostra a versão e sai
      --                  todo argumento depois dele é uma entrada

Status de saída: 0 concluído, 1 nada pôde ser gravado, 2 um erro de uso.
</translation>
    </message>
    <message>
        <source>unknown option %1 with --probe</source>
        <translation>opção desconhecida %1 com --probe</translation>
    </message>
    <message>
        <source>--probe needs an input</source>
        <translation>--probe precisa de uma entrada</translation>
    </message>
    <message>
        <source>--mix-time must be 280, 1000, 2500 or 3500</source>
        <translation>--mix-time deve ser 280, 1000, 2500 ou 3500</translation>
    </message>
    <message>
        <source>--pitch must be a whole number</source>
        <translation>--pitch deve ser um número inteiro</translation>
    </message>
    <message>
        <source>--next-at must be a number of seconds, 0 or more</source>
        <translation>--next-at deve ser um número de segundos, 0 ou mais</translation>
    </message>
    <message>
        <source>--next-at %1 is beyond the end of any mix</source>
        <translation>--next-at %1 fica além do fim de qualquer mix</translation>
    </message>
    <message>
        <source>--level must be song, album or off</source>
        <translation>--level deve ser song, album ou off</translation>
    </message>
    <message>
        <source>--preamp must be a number of dB from -20 to 20</source>
        <translation>--preamp deve ser um número de dB de -20 a 20</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 precisa de um valor</translation>
    </message>
    <message>
        <source>no output file (-o OUT.wav)</source>
        <translation>nenhum arquivo de saída (-o SAIDA.wav)</translation>
    </message>
    <message>
        <source>-o - is not supported: the WAV must go to a file</source>
        <translation>-o - não é aceito: o WAV deve ir para um arquivo</translation>
    </message>
    <message>
        <source>no input files</source>
        <translation>nenhum arquivo de entrada</translation>
    </message>
    <message>
        <source>refused %1: the playlist holds 200 songs</source>
        <translation>recusado %1: a lista de reprodução comporta 200 músicas</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>não foi possível gravar %1: %2</translation>
    </message>
    <message>
        <source>the player did not stop after the last song</source>
        <translation>o player não parou depois da última música</translation>
    </message>
    <message>
        <source>%1 holds more than a WAV can (4 GiB), written as RF64</source>
        <translation>%1 contém mais do que um WAV comporta (4 GiB), gravado como RF64</translation>
    </message>
    <message>
        <source>cannot read settings file %1: %2</source>
        <translation>não foi possível ler o arquivo de configurações %1: %2</translation>
    </message>
    <message>
        <source>the output %1 is also an input (%2)</source>
        <translation>a saída %1 também é uma entrada (%2)</translation>
    </message>
    <message>
        <source>--pitch must be a whole number from %1 to %2</source>
        <translation>--pitch deve ser um número inteiro de %1 a %2</translation>
    </message>
    <message>
        <source>no input accepted</source>
        <translation>nenhuma entrada aceita</translation>
    </message>
    <message>
        <source>--next-at %1 is beyond the end of the mix (at most %2 s)</source>
        <translation>--next-at %1 fica além do fim do mix (no máximo %2 s)</translation>
    </message>
    <message>
        <source>the playlist holds 200 songs; the rest was left out</source>
        <translation>a lista de reprodução comporta 200 músicas; o restante ficou de fora</translation>
    </message>
</context>
<context>
    <name>Desktop entry</name>
    <message>
        <source>Music Player</source>
        <translation>Reprodutor de música</translation>
    </message>
    <message>
        <source>Play a playlist without a gap, the songs overlapping on two decks</source>
        <translation>Toque uma lista de reprodução sem intervalos, as músicas sobrepostas em dois decks</translation>
    </message>
</context>
<context>
    <name>File dialog</name>
    <message>
        <source>Save As</source>
        <translation>Salvar como</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
</context>
<context>
    <name>File filter</name>
    <message>
        <source>PlayList Files (M3L)</source>
        <translation>Arquivos de lista de reprodução (M3L)</translation>
    </message>
    <message>
        <source>Other PlayList Files (M3U / M3U8 / PLS)</source>
        <translation>Outros arquivos de lista de reprodução (M3U / M3U8 / PLS)</translation>
    </message>
    <message>
        <source>MP3 and Wave Files (MP3 / WAV)</source>
        <translation>Arquivos MP3 e Wave (MP3 / WAV)</translation>
    </message>
    <message>
        <source>FLAC, Ogg and Opus Files (FLAC / OGG / OPUS)</source>
        <translation>Arquivos FLAC, Ogg e Opus (FLAC / OGG / OPUS)</translation>
    </message>
</context>
<context>
    <name>Manual page</name>
    <message>
        <source>music player that plays a playlist without a gap, on two alternating decks</source>
        <translation>reprodutor de música que toca uma lista de reprodução sem intervalos, em dois decks alternados</translation>
    </message>
    <message>
        <source>render Corvane&apos;s gapless mix of a playlist to a WAV file</source>
        <translation>grava a mixagem sem intervalos do Corvane de uma lista de reprodução num arquivo WAV</translation>
    </message>
</context>
<context>
    <name>Message</name>
    <message>
        <source>The playlist could not be saved to %1: a relative name with a line end, or blanks or quotes at its ends, cannot be written: %2.</source>
        <translation>A lista de reprodução não pôde ser salva em %1: um nome relativo com uma quebra de linha, ou com espaços ou aspas nas pontas, não pode ser gravado: %2.</translation>
    </message>
    <message>
        <source>The playlist could not be saved to %1: %2.</source>
        <translation>A lista de reprodução não pôde ser salva em %1: %2.</translation>
    </message>
    <message>
        <source>The playlist %1 was not opened: %2.</source>
        <translation>A lista de reprodução %1 não foi aberta: %2.</translation>
    </message>
    <message>
        <source>The settings could not be saved to %1: %2.</source>
        <translation>As configurações não puderam ser salvas em %1: %2.</translation>
    </message>
</context>
<context>
    <name>Metainfo</name>
    <message>
        <source>Play a playlist without a gap</source>
        <translation>Toque uma lista de reprodução sem intervalos</translation>
    </message>
    <message>
        <source>Corvane is a music player made for one job: playing a playlist of songs without a gap. Two decks alternate: a chosen time before a song ends, the next one starts on the other deck, so that the two overlap. Next starts the following song at once while the old one fades out.</source>
        <translation>Corvane é um reprodutor de música feito para uma só tarefa: tocar uma lista de músicas sem intervalos. Dois decks se alternam: um tempo escolhido antes de uma música acabar, a próxima começa no outro deck, de modo que as duas se sobrepõem. Next começa a música seguinte na hora, enquanto a anterior some aos poucos.</translation>
    </message>
    <message>
        <source>MP3, WAV, FLAC, Ogg Vorbis and Opus songs; playlists of up to 200 of them, saved as M3L and opened from M3L, M3U and PLS files</source>
        <translation>Músicas em MP3, WAV, FLAC, Ogg Vorbis e Opus; listas de até 200 delas, salvas como M3L e abertas de arquivos M3L, M3U e PLS</translation>
    </message>
    <message>
        <source>Overlap times of 0.28, 1.0, 2.5 and 3.5 seconds</source>
        <translation>Tempos de sobreposição de 0,28, 1,0, 2,5 e 3,5 segundos</translation>
    </message>
    <message>
        <source>Pitch control, a 15-band graphic equalizer and a master volume wheel</source>
        <translation>Controle de pitch, um equalizador gráfico de 15 bandas e uma roda de volume geral</translation>
    </message>
    <message>
        <source>LED read-outs, and a spectrum analyser, VU meters or an oscilloscope</source>
        <translation>Mostradores de LEDs, e um analisador de espectro, medidores VU ou um osciloscópio</translation>
    </message>
    <message>
        <source>corvane-mix renders the same mix to a WAV file, faster than real time</source>
        <translation>corvane-mix grava a mesma mixagem num arquivo WAV, mais rápido que o tempo real</translation>
    </message>
    <message>
        <source>The first release: gapless playback of a playlist on two alternating decks, MP3, WAV, FLAC, Ogg Vorbis and Opus songs, M3L, M3U and PLS playlists, pitch, a 15-band equalizer, three displays, MPRIS, and corvane-mix to render the mix to a WAV file.</source>
        <translation>A primeira versão: reprodução sem intervalos de uma lista em dois decks alternados, músicas em MP3, WAV, FLAC, Ogg Vorbis e Opus, listas M3L, M3U e PLS, pitch, um equalizador de 15 bandas, três mostradores, MPRIS, e o corvane-mix para gravar a mixagem num arquivo WAV.</translation>
    </message>
</context>
<context>
    <name>Options</name>
    <message>
        <source>Skip silence</source>
        <translation>Sem silêncio</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Nível</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Não</translation>
    </message>
    <message>
        <source>Song</source>
        <translation>Faixa</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>Álbum</translation>
    </message>
    <message>
        <source>Pre-amp</source>
        <translation>Pré-amp</translation>
    </message>
</context>
<context>
    <name>Reason</name>
    <message>
        <source>larger than %1 MB</source>
        <translation>maior que %1 MB</translation>
    </message>
    <message>
        <source>a line too long for a path</source>
        <translation>uma linha longa demais para um caminho</translation>
    </message>
    <message>
        <source>not text</source>
        <translation>não é texto</translation>
    </message>
    <message>
        <source>over 201 lines</source>
        <translation>mais de 201 linhas</translation>
    </message>
    <message>
        <source>over 201 songs</source>
        <translation>mais de 201 músicas</translation>
    </message>
    <message>
        <source>no settings file</source>
        <translation>nenhum arquivo de configurações</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>uma pasta</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>um FIFO</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>um dispositivo</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>um socket</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>não é um arquivo comum</translation>
    </message>
    <message>
        <source>a link to nothing</source>
        <translation>um link para nada</translation>
    </message>
    <message>
        <source>a link to %1</source>
        <translation>um link para %1</translation>
    </message>
    <message>
        <source>empty</source>
        <translation>vazio</translation>
    </message>
    <message>
        <source>not audio</source>
        <translation>não é áudio</translation>
    </message>
    <message>
        <source>not a playlist</source>
        <translation>não é uma lista de reprodução</translation>
    </message>
</context>
<context>
    <name>Tooltip</name>
    <message>
        <source> Play </source>
        <translation> Tocar </translation>
    </message>
    <message>
        <source> Pause </source>
        <translation> Pausar </translation>
    </message>
    <message>
        <source> Stop </source>
        <translation> Parar </translation>
    </message>
    <message>
        <source> Posição da Música </source>
        <translation> Posição da Música </translation>
    </message>
    <message>
        <source> Volume </source>
        <translation> Volume </translation>
    </message>
    <message>
        <source> Pitch Adjust </source>
        <translation> Ajuste de Pitch </translation>
    </message>
    <message>
        <source> Load a Song </source>
        <translation> Carregar uma Música </translation>
    </message>
    <message>
        <source> Mix Next Song </source>
        <translation> Mixar a Próxima Música </translation>
    </message>
    <message>
        <source> Show Controls </source>
        <translation> Mostrar Controles </translation>
    </message>
    <message>
        <source> Show Playlist </source>
        <translation> Mostrar Lista de Reprodução </translation>
    </message>
    <message>
        <source> Mix from the last sound to the first </source>
        <translation> Mixar do último som ao primeiro </translation>
    </message>
    <message>
        <source> Songs as loud as they are </source>
        <translation> Músicas no volume em que estão </translation>
    </message>
    <message>
        <source> Each song to the same loudness </source>
        <translation> Cada música na mesma sonoridade </translation>
    </message>
    <message>
        <source> Each album as a whole </source>
        <translation> Cada álbum como um todo </translation>
    </message>
    <message>
        <source> Pre-amp of levelled songs, dB </source>
        <translation> Pré-amplificação das músicas niveladas, dB </translation>
    </message>
</context>
</TS>
