#include "app/online/GlobalTImerChecker.h"

eng::Sequence GlobalTImerChecker::DataTimeCheck()
{
    co_await eng::seconds(1.0f);
}

const eng::ClassInfo& GlobalTImerChecker::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<GlobalTImerChecker>("GlobalTImerChecker", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("years", &GlobalTImerChecker::years)
                                           .field("months", &GlobalTImerChecker::months)
                                           .field("days", &GlobalTImerChecker::days)
                                           .field("hours", &GlobalTImerChecker::hours)
                                           .field("mins", &GlobalTImerChecker::mins)
                                           .field("secs", &GlobalTImerChecker::secs)
                                           .field("hideTimeObj", &GlobalTImerChecker::hideTimeObj)
                                           .op("DataTimeCheck", &GlobalTImerChecker::DataTimeCheck)
                                           .op("OnClick", &GlobalTImerChecker::OnClick)
                                           .build();
    return info;
}
