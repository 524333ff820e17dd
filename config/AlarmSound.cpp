#include "config/AlarmSound.h"

#include <QSoundEffect>
#include <QUrl>

namespace tervane {

TSoundEffectPlayer::TSoundEffectPlayer(QObject* parent)
    : QObject(parent), effect_(new QSoundEffect(this)) {}

TSoundEffectPlayer::~TSoundEffectPlayer() = default;

// A file that failed before must not keep the next one from playing; each
// file's own failure comes from PlayLooped.
bool TSoundEffectPlayer::Ready() const {
    return true;
}

QString TSoundEffectPlayer::Source() const {
    return file_;
}

bool TSoundEffectPlayer::PlayLooped(const QString& fileName) {
    effect_->stop();
    file_ = fileName;
    effect_->setSource(QUrl::fromLocalFile(fileName));
    effect_->setLoopCount(QSoundEffect::Infinite);
    effect_->play();
    return effect_->status() != QSoundEffect::Error;
}

void TSoundEffectPlayer::Stop() {
    effect_->stop();
    // stop() passes over a play still waiting for the file to load; without
    // a source nothing starts later.
    effect_->setSource(QUrl());
}

bool TSoundEffectPlayer::IsPlaying() const {
    if (effect_->source().isEmpty()) return false;
    return effect_->isPlaying() || effect_->loopsRemaining() != 0;
}

}  // namespace tervane
