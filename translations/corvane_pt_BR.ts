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
</context>
</TS>
