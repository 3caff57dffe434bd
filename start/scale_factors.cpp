/*
 * Checks the two scale variables in the environment, unsets one that holds an unusable factor, and
 * joins what it removed into one line for the caller to print.
 */
#include "start/scale_factors.h"

#include <QByteArrayList>
#include <QString>
#include <QtGlobal>

#include <cmath>

#include "window/qt_versions.h"

namespace {

bool UsableFactor(const QString& text) {
  bool ok = false;
  const double factor = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(factor) && factor > 0;
}

}  // namespace

QByteArray DropUnusableScaleFactors() {
  QByteArrayList dropped;
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR") &&
      !UsableFactor(qEnvironmentVariable("QT_SCALE_FACTOR"))) {
    dropped << "QT_SCALE_FACTOR=" + qgetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCALE_FACTOR");
  }
  // "1.5;2" or "HDMI-1=1.5;eDP-1=2", one factor for each screen, split where Qt splits them.
  if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) {
    const QString factors = qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS");
    for (const QString& entry :
         factors.split(qt_versions::kScreenScaleFactorSeparator, Qt::SkipEmptyParts)) {
      // The factor follows the last '=': "eDP-1=2" gives "2", and a bare "1.5" is taken whole. One
      // bad entry drops the whole variable.
      if (!UsableFactor(entry.section('=', -1))) {
        dropped << "QT_SCREEN_SCALE_FACTORS=" + factors.toUtf8();
        qunsetenv("QT_SCREEN_SCALE_FACTORS");
        break;
      }
    }
  }
  if (dropped.isEmpty()) return {};
  return "ignoring " + dropped.join(" and ") + ": a scale factor is a number greater than 0";
}
