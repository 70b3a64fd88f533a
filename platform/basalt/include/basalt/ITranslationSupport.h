#pragma once
// Every translatable widget implements retranslate(); AppConfig::changeLanguage calls it on each
// live widget after the new translators are installed.
#include "basalt/BasaltExport.h"
#include <QtPlugin>

namespace basalt {

class BASALT_API ITranslationSupport
{
public:
    virtual ~ITranslationSupport() = default;
    // Sets every visible text again from its translation key.
    virtual void retranslate() = 0;
};

} // namespace basalt

Q_DECLARE_INTERFACE(basalt::ITranslationSupport, "basalt::ITranslationSupport")
