#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

class TSysInfo;

// The extractor before issue 26, for comparison in the benchmark only.
namespace OldExtractor {
QString PointedCode(QStringView text, qint8 codeType);
QString GetCodeBySms(const TSysInfo& sys, const QString& str);
} // namespace OldExtractor
