#pragma once
// The language catalogues of the program folder the tests run against (VISTRO_BIN_DIR/translations),
// as the programs load them.
#include <QString>
#include <QTranslator>

namespace vistro::test {

// Loads the catalogue `name` ("camwise", "vistro", "uninstaller") of `language` ("en", "zh", "ru").
[[nodiscard]] inline bool LoadCatalogue(QTranslator& translator, const QString& name, const QString& language)
{
    return translator.load(qEnvironmentVariable("VISTRO_BIN_DIR") +
                           QStringLiteral("/translations/%1_%2.qm").arg(name, language));
}

} // namespace vistro::test
