// The system-check report's sections over the extension and task lists.
#include "investigate/syscheck/qExtensionSections.h"

#include "core/runtime/qThreadContext.h"
#include "engine/qAVKernel.h"
#include "investigate/extensions/qBHO.h"
#include "investigate/extensions/qCPLExt.h"
#include "investigate/extensions/qDPF.h"
#include "investigate/extensions/qExplorerExt.h"
#include "investigate/extensions/qPrintExt.h"
#include "investigate/extensions/qProtocols.h"
#include "investigate/extensions/qTaskScheduler.h"

namespace ytk {

namespace {

// Wraps the extension and task lists as report sections, so that the report can refresh and print
// them through the one TReportSection interface. NewExtensionReportSection picks the list type by
// section id; the section then owns its list, and RefreshList has to run before the two log calls
// for them to have fresh entries. Scheduled tasks have a class of their own because their list
// needs a parser at construction.
template <class List>
class TListSection : public TReportSection {
 public:
  // Passes its arguments on to the list's constructor; the sections made below give none, so their
  // lists are default-constructed.
  template <class... A>
  explicit TListSection(A&&... args) : list_(std::forward<A>(args)...) {}
  void RefreshList() override { list_.Refresh(); }
  void AddToHTMLLog(std::vector<std::string>& list, bool only) override { list_.AddToHTMLLog(list, only); }
  void AddToXMLLog(std::vector<std::string>& list, bool only) override { list_.AddToXMLLog(list, only); }

 private:
  List list_;
};

// The task list splits commands with the thread's rules, or with an empty rule set of its own.
class TTaskSection : public TReportSection {
 public:
  // The choice is made once, at construction: a later change of Ctx().ParserAR does not switch
  // this section to another parser.
  TTaskSection() : own_(""), list_(Ctx().ParserAR ? *Ctx().ParserAR : own_) {}
  void RefreshList() override { list_.Refresh(); }
  void AddToHTMLLog(std::vector<std::string>& list, bool only) override { list_.AddToHTMLLog(list, only); }
  void AddToXMLLog(std::vector<std::string>& list, bool only) override { list_.AddToXMLLog(list, only); }

 private:
  // Must stay declared before list_: members are built in this order, and list_ may be handed own_
  // in its constructor.
  TParserAR own_;
  TTaskSchedulerJobs list_;
};

}  // namespace

std::unique_ptr<TReportSection> NewExtensionReportSection(TSysCheckSection id) {
  switch (id) {
    case TSysCheckSection::BHO: return std::make_unique<TListSection<TBHOList>>();
    case TSysCheckSection::ExplorerExt: return std::make_unique<TListSection<TExplorerExtList>>();
    case TSysCheckSection::PrintExt: return std::make_unique<TListSection<TPrintExtList>>();
    case TSysCheckSection::TaskScheduler: return std::make_unique<TTaskSection>();
    case TSysCheckSection::DPF: return std::make_unique<TListSection<TDPFList>>();
    case TSysCheckSection::CPL: return std::make_unique<TListSection<TCPLList>>();
    case TSysCheckSection::Protocols: return std::make_unique<TListSection<TProtocolList>>();
    default: return nullptr;
  }
}

}  // namespace ytk
