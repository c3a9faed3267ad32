/*
 * Supplies the fixed English wording for dictation's failures and its button help; each function
 * wraps a UTF-16 literal with _s, which needs no allocation, and keeps no state, so the calls can
 * come in any order.
 */
#include "dictation/DictationText.h"

using namespace Qt::StringLiterals;

namespace DictationText {

QString needsSpeechPermission()
{
    return u"Speech recognition needs permission in your system's privacy settings."_s;
}
QString needsMicrophone()
{
    return u"Microphone access needed. Enable it in your system's sound or privacy settings."_s;
}
QString unavailable()
{
    return u"Speech recognition is unavailable right now."_s;
}
QString noMicrophone()
{
    return u"No microphone found."_s;
}
QString microphoneFailed()
{
    return u"Couldn't start the microphone."_s;
}
QString hiccup()
{
    return u"Speech recognition hiccup. Try again."_s;
}

QString speakHelp()
{
    return u"Speak to Wren"_s;
}
QString stopHelp()
{
    return u"Stop listening"_s;
}

} // namespace DictationText
