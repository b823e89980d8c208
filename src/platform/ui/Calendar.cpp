/*
 * Puts a Qt calendar widget behind TMonthCalendar and converts between TDateTime day numbers and
 * Qt dates by counting days from TDateTime's day zero. The language picks a Qt locale for month
 * and day names. The widget's selection and activation signals become the control's OnClick and
 * OnDblClick.
 */
#include "platform/ui/Calendar.h"

#include <QCalendarWidget>
#include <QDate>
#include <QLocale>

#include "platform/ui/Forms.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

// Day 0 of TDateTime is 30 December 1899.
const QDate DayZero(1899, 12, 30);

QLocale LocaleOf(const std::string& language)
{
    // Only "CHS" and "CHT" are recognised; everything else, including the default "ENG", is US
    // English.
    if (language == "CHS") return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    if (language == "CHT") return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

const TClassInfo& TMonthCalendar::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TMonthCalendar>("TMonthCalendar", TWinControl::StaticClass()).Build();
    return info;
}

TMonthCalendar::TMonthCalendar(TComponent* AOwner) : TWinControl(AOwner, TNoWidget{})
{
    auto* w = new QCalendarWidget;
    // These bounds match the range SetDate accepts.
    w->setMinimumDate(QDate(1753, 1, 1));
    w->setMaximumDate(QDate(9999, 12, 31));
    // Hides the week-number column.
    w->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    w->setGridVisible(true);
    SetWidget(w);
    SetTabStop(true);
    SetBounds(0, 0, 280, 200);
    SetLanguage(FLanguage);
    // Signal handlers skip a control that is being destroyed and pass any exception to the
    // application's handler, so none escapes into Qt's signal delivery.
    auto guarded = [this](void (TMonthCalendar::*handler)()) {
        return [this, handler] {
            if (Destroying()) return;
            try {
                (this->*handler)();
            } catch (...) {
                Application->HandleCurrentException();
            }
        };
    };
    QObject::connect(w, &QCalendarWidget::selectionChanged, w, guarded(&TMonthCalendar::Click));
    QObject::connect(w, &QCalendarWidget::activated, w, guarded(&TMonthCalendar::DblClick));
}

TDateTime TMonthCalendar::Date() const
{
    // 1 January 1900 is two days after day zero, so for that date this returns 2.
    return static_cast<TDateTime>(DayZero.daysTo(WidgetAs<QCalendarWidget>(Widget())->selectedDate()));
}

void TMonthCalendar::SetDate(TDateTime v)
{
    // The cast drops the time of day: 2.75 selects day 2.
    const QDate day = DayZero.addDays(static_cast<qint64>(v));
    auto* w = WidgetAs<QCalendarWidget>(Widget());
    if (!day.isValid() || day < w->minimumDate() || day > w->maximumDate()) return;
    w->setSelectedDate(day);
    // Selecting a day alone would not change the page shown; this shows the day's month.
    w->setCurrentPage(day.year(), day.month());
}

void TMonthCalendar::SetLanguage(const std::string& language)
{
    FLanguage = language;
    auto* w = WidgetAs<QCalendarWidget>(Widget());
    const QLocale locale = LocaleOf(language);
    w->setLocale(locale);
    // The week starts on Sunday whatever the language.
    w->setFirstDayOfWeek(Qt::Sunday);
}

std::string TMonthCalendar::MonthName(int month) const
{
    return LocaleOf(FLanguage).standaloneMonthName(month, QLocale::LongFormat).toStdString();
}

std::string TMonthCalendar::DayHead(int dayOfWeek) const
{
    // dayOfWeek 1 is Sunday, as the heads are drawn.
    const int qtDay = dayOfWeek == 1 ? 7 : dayOfWeek - 1;
    // Qt numbers the days from Monday 1 to Sunday 7, so dayOfWeek 1 (Sunday) maps to 7 and 2
    // (Monday) maps to 1.
    return LocaleOf(FLanguage).standaloneDayName(qtDay, QLocale::ShortFormat).toStdString();
}
