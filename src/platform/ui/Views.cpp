/*
 * Builds the weekday list from the German names once, on the first call, and returns that same
 * vector after.
 */
#include "platform/ui/Views.h"

#include "platform/ui/PropertiesDialog.h"

namespace vantor::ui {

const std::vector<std::string>& IAutoUpdateDialog::cBoxTagItems() {
  static const std::vector<std::string> items(std::begin(kGermanWeekdayNames),
                                              std::end(kGermanWeekdayNames));
  return items;
}

}  // namespace vantor::ui
