// Test label: threads
// The event log on a real project file: what a row holds, what happens without a project or
// with a broken table, reading rows back, and exceptions logging themselves once.
#include "store/log.h"

#include <gtest/gtest.h>
#include <wx/thread.h>
#include <wx/wxsqlite3.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/message.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "core/ui_message_server.h"
#include "core/status_value.h"
#include "core/translation.h"
#include "store/project.h"
#include "store/store_fixture.h"

namespace {

class LogTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    project_ = CreateProject("Log", "test");
    ASSERT_TRUE(project_);
    SetLogProject(std::make_unique<Project>(*project_));
    reader_.Open(project_->GetDirectory() + kProjectDbFileName);
  }
  void TearDown() override {
    reader_.Close();
    StoreTest::TearDown();
  }

  // The rows' columns as text, "NULL" for SQL NULL and "text:" before a text in a REAL
  // column, one string per row.
  std::vector<std::string> Rows(const char* columns) {
    std::vector<std::string> out;
    wxSQLite3ResultSet rows =
        reader_.ExecuteQuery(wxString::Format("SELECT %s FROM Log ORDER BY ID;", columns));
    while (rows.NextRow()) {
      std::string row;
      for (int c = 0; c < rows.GetColumnCount(); ++c) {
        if (c) row += "|";
        row += rows.IsNull(c) ? std::string("NULL") : rows.GetString(c).utf8_string();
      }
      out.push_back(row);
    }
    return out;
  }

  std::unique_ptr<Project> project_;
  wxSQLite3Database reader_;
};

// Runs first in its process: no status value has been defined yet.
TEST_F(LogTest, RowWithoutStatusValuesOrPositionKeepsQuotesAndUtf8) {
  const wxString text = wxString::FromUTF8("It's \"4 \xce\xa9m\"");
  LogEvent(4, "src'id", text, "ignored data");
  EXPECT_EQ(Rows("PosLatitude, PosLongitude, PosQuality, typeof(IntPowerVolt), IntPowerVolt,"
                 " ExtPowerVolt, Temp, Light, SourceTypeID, SourceID, TaskID, MeasureID,"
                 " WhatEnglish, What, Data, EventClass, EventClassId"),
            std::vector<std::string>{"0.0|0.0|1|text|null|null|null|NULL|4|src'id|-1|-1|"
                                     "It's \"4 \xce\xa9m\"|It's \"4 \xce\xa9m\"|NULL|1|"});
  // Stored as UTF-8 bytes, whatever the locale.
  EXPECT_EQ(Rows("hex(CAST(What AS BLOB))").at(0).substr(16, 4), "CEA9");
}

TEST_F(LogTest, StatusValuesStampTheRow) {
  StatusValueRegistry* registry = GetStatusValues();
  for (int id : {STATUS_TEMPERATURE, STATUS_INTERNAL_BATTERY, STATUS_EXTERNAL_POWER, STATUS_LIGHT})
    registry->Define(id, StatusValue());
  registry->Set(STATUS_INTERNAL_BATTERY, 12.5);
  registry->Set(STATUS_TEMPERATURE, 21.25);
  // The external supply was never set: its value counts all the same.
  const struct {
    double light;
    const char* stored;
  } cases[] = {{3.9, "3"}, {-0.5, "0"}, {100.0, "100"}};
  for (const auto& c : cases) {
    registry->Set(STATUS_LIGHT, c.light);
    LogEvent(1, "", "stamped", "");
  }
  EXPECT_EQ(Rows("IntPowerVolt, ExtPowerVolt, Temp, Light"),
            (std::vector<std::string>{"12.5|0.0|21.25|3.0", "12.5|0.0|21.25|0.0",
                                      "12.5|0.0|21.25|100.0"}));
}

TEST_F(LogTest, GpsFixStampsTheRowAndAnInvalidFixHasNoPosition) {
  static LogGpsFix fix;
  SetLogGpsReader([] { return fix; });
  fix = {59.1234567, -18.5, 3};
  LogEvent(11, "", "fixed", "");
  fix = {59.1234567, -18.5, 0};
  LogEvent(11, "", "no fix", "");
  SetLogGpsReader(nullptr);
  EXPECT_EQ(Rows("PosLatitude, PosLongitude, PosQuality"),
            (std::vector<std::string>{"59.123457|-18.5|3", "0.0|0.0|0"}));
}

TEST_F(LogTest, EventByIdStoresEnglishAndTheTextOfTheLanguageInForce) {
  const struct {
    const char* code;
    const wchar_t* const* column;
  } languages[] = {
      {"eng", translation_table::kEnglishColumn},    {"ara", translation_table::kArabicColumn},
      {"fin", translation_table::kFinnishColumn},    {"fre", translation_table::kFrenchColumn},
      {"ger", translation_table::kGermanColumn},     {"ita", translation_table::kItalianColumn},
      {"por", translation_table::kPortugueseColumn}, {"rus", translation_table::kRussianColumn},
      {"spa", translation_table::kSpanishColumn},    {"swe", translation_table::kSwedishColumn},
  };
  // As the operator runs it, without missing_strings: a text the language lacks is English.
  SetShowMissingTranslations(false);
  std::vector<std::string> expected;
  for (const auto& language : languages) {
    EXPECT_TRUE(SetLanguage(LanguageCodeFromString(language.code))) << language.code;
    LogEventById(1, "", 184, "");
    const wchar_t* own = language.column[184];
    const wxString translated = own != nullptr && own[0] != L'\0' ? own : L"Started";
    expected.push_back("Started|" + translated.utf8_string() + "|1|184");
  }
  SetLanguage(LanguageCodeFromString("eng"));
  SetShowMissingTranslations(true);
  EXPECT_EQ(Rows("WhatEnglish, What, EventClass, EventClassId"), expected);
}

TEST_F(LogTest, RowCarriesTheActiveTaskAndLastMeasure) {
  Database& db = project_->GetDatabase();
  db.ExecuteUpdate("INSERT INTO Tasks (Name, Active) VALUES ('t1', 1), ('t2', 0);");
  db.ExecuteUpdate("INSERT INTO Measures (StationID) VALUES (1), (1), (1);");
  LogEvent(1, "", "after", "");
  EXPECT_EQ(Rows("TaskID, MeasureID"), std::vector<std::string>{"1|3"});
}

TEST_F(LogTest, NothingIsWrittenWithoutAProjectOrWithABrokenTable) {
  SetLogProject(nullptr);
  LogEvent(1, "", "dropped", "");
  EXPECT_EQ(ReadLogRecord(1).ID, -1);
  SetLogProject(std::make_unique<Project>(*project_));
  EXPECT_TRUE(Rows("ID").empty());

  reader_.ExecuteUpdate("ALTER TABLE Log RENAME TO LogGone;");
  LogEvent(1, "", "refused", "");  // printed, not thrown
  const LogRecord record = ReadLogRecord(1);
  EXPECT_EQ(record.ID, -1);
}

TEST_F(LogTest, ReadBackGivesTheRowOrAnEmptyRecord) {
  LogEventClass datasetEvent;
  datasetEvent.EventClass = kLogEventClassDataset;
  datasetEvent.EventClassId = "7";
  LogText(4, "ds", "Deleted 'A'", datasetEvent);

  const LogRecord record = ReadLogRecord(1);
  EXPECT_EQ(record.ID, 1);
  EXPECT_TRUE(record.Time.IsValid());
  EXPECT_EQ(record.What, "Deleted 'A'");
  EXPECT_EQ(record.MeasureID, -1);
  EXPECT_EQ(record.SourceTypeID, 4);
  EXPECT_EQ(record.SourceID, "ds");
  EXPECT_EQ(record.EventClass, 2);
  EXPECT_EQ(record.EventClassId, "7");

  const LogRecord missing = ReadLogRecord(99);
  EXPECT_EQ(missing.ID, -1);
  EXPECT_EQ(missing.MeasureID, -1);
  EXPECT_EQ(missing.SourceTypeID, 0);
  EXPECT_EQ(missing.EventClass, 0);
  EXPECT_TRUE(missing.What.empty());
  EXPECT_FALSE(missing.Time.IsValid());
}

TEST_F(LogTest, AnExceptionLogsItselfOnce) {
  SetExceptionLogHook(&LogEvent);  // as start-up installs it
  Exception error(EXC_SOURCE_TRANSMITTER, 0, 5, "Transmitter overheated");
  error.Log();
  error.Log();
  SetExceptionLogHook(nullptr);
  EXPECT_EQ(Rows("SourceTypeID, WhatEnglish, What, EventClass"),
            std::vector<std::string>{"10|Transmitter overheated|Transmitter overheated|1"});
}

// Stands in for the GUI behind the UI message server: counts the log-record events and
// notices a marker posted after the rows, so that the count is final when the marker
// arrives (the server keeps the order of its messages).
class LogRecordCounter : public wxEvtHandler {
 public:
  LogRecordCounter() {
    RegisterZulEventTypes();
    Connect(zulEVT_LOG_RECORD, wxEventHandler(LogRecordCounter::OnLogRecord));
    Connect(zulEVT_DATA_CHANGED, wxEventHandler(LogRecordCounter::OnMarker));
  }

  // Posts the marker and delivers queued events until it arrived.
  bool Settle() {
    marker = false;
    PostToUI(new Message(MSG_DATA_CHANGED));
    for (int i = 0; i < kAttempts && !marker; ++i) {
      while (HasPending()) ProcessPendingEvents();
      if (!marker) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return marker;
  }

  int logRecords = 0;
  bool marker = false;

 private:
  static constexpr int kAttempts = 10000;  // 1 ms apart; only exhausted when broken
  bool HasPending() {
    wxCriticalSectionLocker hold(m_pendingEventsLock);
    return m_pendingEvents && !m_pendingEvents->IsEmpty();
  }
  void OnLogRecord(wxEvent&) { ++logRecords; }
  void OnMarker(wxEvent&) { marker = true; }
};

TEST_F(LogTest, TheGuiHearsOfEveryInsertedRowAndOfNothingElse) {
  LogRecordCounter gui;
  StartUIMessageServer(&gui, WXTHREAD_DEFAULT_PRIORITY);
  ASSERT_NE(GetUIMessageServer(), nullptr);

  LogEvent(1, "", "one", "");
  LogEvent(1, "", "two", "");
  ASSERT_TRUE(gui.Settle());
  EXPECT_EQ(gui.logRecords, 2);

  SetLogProject(nullptr);
  LogEvent(1, "", "no project", "");
  SetLogProject(std::make_unique<Project>(*project_));
  reader_.ExecuteUpdate("ALTER TABLE Log RENAME TO LogGone;");
  LogEvent(1, "", "refused", "");
  ASSERT_TRUE(gui.Settle());
  EXPECT_EQ(gui.logRecords, 2);

  const int tid = GetUIMessageServer()->GetLinuxThreadId();
  ASSERT_NE(tid, 0);
  StopUIMessageServer();
  SetApp(nullptr);
  JoinStoppedThreads();
}

}  // namespace
