#pragma once

#include <QString>

// What dictation tells the user: its failures and the microphone button's help.
namespace DictationText {

QString needsSpeechPermission();
QString needsMicrophone();
QString unavailable();
QString noMicrophone();
QString microphoneFailed();
QString hiccup();

QString speakHelp();
QString stopHelp();

} // namespace DictationText
