#include "config/AlarmSound.h"

#include <QSoundEffect>
#include <QUrl>

namespace tervane {

TSoundEffectPlayer::TSoundEffectPlayer(QObject* parent)
    : QObject(parent), effect_(new QSoundEffect(this)) {}

TSoundEffectPlayer::~TSoundEffectPlayer() = default;

bool TSoundEffectPlayer::Ready() const {
    return effect_->status() != QSoundEffect::Error || effect_->source().isEmpty();
}

bool TSoundEffectPlayer::PlayLooped(const QString& fileName) {
    effect_->stop();
    effect_->setSource(QUrl::fromLocalFile(fileName));
    effect_->setLoopCount(QSoundEffect::Infinite);
    effect_->play();
    return effect_->status() != QSoundEffect::Error;
}

void TSoundEffectPlayer::Stop() {
    effect_->stop();
}

bool TSoundEffectPlayer::IsPlaying() const {
    return effect_->isPlaying() || effect_->loopsRemaining() != 0;
}

}  // namespace tervane
