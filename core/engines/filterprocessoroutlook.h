// TOutlookFilterProcessor: the rule processor bound to one mail item. Head items are header
// fields of the item's transport header or pseudo-fields computed from the item (senders,
// recipients, bodies, body lines, sizes), read through one TMapiMailObject per run.
//
// Used by one thread at a time, a thread that may use MAPI.
#pragma once

#include <memory>
#include <string>

#include "core/engines/filterprocessorbase.h"

namespace mailhost {
class OutlookItem;
}

namespace vel {

class TMapiMailObject;

class TOutlookFilterProcessor : public TBaseFilterProcessor {
 public:
  TOutlookFilterProcessor(const std::string& FileName, std::shared_ptr<mailhost::OutlookItem> Item,
                          bool KeepExpired, bool IncludeInactive, bool DeactivateOnError);
  ~TOutlookFilterProcessor() override;

  // The message the rules see; may be none. The worker replaces it per message.
  std::shared_ptr<mailhost::OutlookItem> Item;

  TFilterFlags Execute(bool TestAll) override;
  void GetHeadData(TFilter& Rule) override;

 private:
  void fetch(TMapiMailObject& Mail, TFilter& Rule);

  std::unique_ptr<TMapiMailObject> m_mail;  // exists during a run only
};

}  // namespace vel
