// The session's clock texts.
#include "storage/Session.h"

#include "foundation/TextBuilder.h"
#include "foundation/Value.h"

namespace vantor {

// One clock reading feeds all three texts, so date and time cannot straddle midnight.
void VantorSession::RefreshCurrentDateTime() { SetCurrentDateTime(platform::CurrentLocalTime()); }

void VantorSession::SetCurrentDateTime(const platform::LocalDateTime& now) {
  TextBuilder date;
  // Only month and day are padded; the year goes in as it is.
  date.Add(IntegerText(now.year)).Add('-').Add(ZeroPad(now.month, 2)).Add('-').Add(
      ZeroPad(now.day, 2));
  TextBuilder time;
  time.Add(ZeroPad(now.hour, 2)).Add(':').Add(ZeroPad(now.minute, 2)).Add(':').Add(
      ZeroPad(now.second, 2));
  mCurrentDate = date.Finish();
  mCurrentTime = time.Finish();
  // Joined from the two members just set, so it must come after them or it would hold the previous
  // moment.
  mCurrentTimestamp = TextBuilder().Add(mCurrentDate).Add(' ').Add(mCurrentTime).Finish();
}

}  // namespace vantor
