# Run by ctest once the tests are registered (a TEST_INCLUDE_FILES entry, see
# tests/CMakeLists.txt). ctest starts the tests that took longest in its earlier runs first, so
# that a parallel run does not end on one of them alone; a first run, as on a fresh clone, has
# no such record, and these costs (about the seconds each takes on two cores) stand in for it.
# A test that is renamed or gone is skipped.
set_tests_properties(
  "Commands/AnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverATinyOne/KeltSql"
  "Commands/AnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverATinyOne/KeltSqlJson"
  "Shapes/ApiAnswerMemory.PeakMemoryStaysWithinFourTimesTheAnswerPlus64MiB/DeepNesting_64MiB"
  "Shapes/ApiAnswerMemory.PeakMemoryStaysWithinFourTimesTheAnswerPlus64MiB/SmallObjectsChunked_64MiB"
  "Shapes/ApiAnswerMemory.PeakMemoryStaysWithinFourTimesTheAnswerPlus64MiB/SmallObjects_64MiB"
  "Shapes/ApiAnswerMemory.PeakMemoryStaysWithinFourTimesTheAnswerPlus64MiB/UnusedMemberOfNumbers_64MiB"
  "Commands/PublicAnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer/files_list"
  PROPERTIES COST 60)
set_tests_properties(
  "Commands/AnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverATinyOne/DatasourcesQuery"
  "Commands/AnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverATinyOne/KeltCatalogList"
  "Commands/AnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverATinyOne/KeltJobsList"
  "Commands/AnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverATinyOne/Whoami"
  "Commands/AnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverATinyOne/WhoamiJson"
  "Commands/AnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverATinyOne/WorkersList"
  "Shapes/ApiAnswerMemory.PeakMemoryStaysWithinFourTimesTheAnswerPlus64MiB/LongStrings_64MiB"
  PROPERTIES COST 30)
set_tests_properties(
  "Commands/KeltAnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer/catalog"
  "Commands/KeltAnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer/cluster_status"
  "Commands/KeltAnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer/datasources_subsets_list"
  "Commands/KeltAnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer/rows_get"
  "Commands/KeltAnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer/rows_query"
  "Commands/KeltAnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer/tables_get"
  "Commands/KeltAnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer/tables_list"
  "Commands/KeltAnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer/views_list"
  "Commands/KeltAnswerMemory.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer/views_plan"
  "Commands/AnswerMemoryApps.ReadingAnAnswerStaysWithinItsBound/workflows_get"
  "Commands/AnswerMemoryApps.ReadingAnAnswerStaysWithinItsBound/workflows_get___json"
  "Commands/AnswerMemoryApps.ReadingAnAnswerStaysWithinItsBound/workflows_list"
  "Commands/AnswerMemoryApps.ReadingAnAnswerStaysWithinItsBound/workflows_list___json"
  "Commands/AnswerMemoryWorkers.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer/capabilities_list"
  "Commands/AnswerMemoryWorkers.ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer/webhooks_list"
  PROPERTIES COST 20)
set_tests_properties(
  "HostileText.NoServiceTextDrivesTheTerminalInAnyHumanOutput"
  "TerminalSafe.ErrorReportsOfEveryGroupCarryNoControls"
  PROPERTIES COST 10)
set_tests_properties(
  "AppsWorkflows.TriggerWaitOutcomes"
  "CompletionValues.PowershellPayload"
  "KeltOpsE2E.JobsWaitTimesOutWithTheLastRecord"
  "TokensRotate.SignsWithEveryAcceptedKeyForm"
  "WorkersSync.WatchPollsAtMostOncePerSecondAndShowsTheCursorOnSignals"
  PROPERTIES COST 5)
set_tests_properties(
  "AppsWorkflows.TriggerWaitJsonAndPollSchedule"
  "Commands/CrashClean.AKillAtAnyInstantLeavesEveryFileWhole/AppsLink"
  "Commands/CrashClean.AKillAtAnyInstantLeavesEveryFileWhole/LoginPoll"
  "Commands/CrashClean.AKillAtAnyInstantLeavesEveryFileWhole/VellixAsCodeApply"
  "Commands/CrashClean.AKillAtAnyInstantLeavesEveryFileWhole/WebhookKeysCompletionCache"
  "Commands/CrashClean.AKillAtAnyInstantLeavesEveryFileWhole/WorkersEnvPull"
  "CompletionValues.Bash"
  "CompletionValues.Fish"
  "ConfigFiles"
  "Service/RequestLimits.EveryGroupEndsWithWhatHappenedNamed/AnswersOverTheCap"
  "Service/RequestLimits.EveryGroupEndsWithWhatHappenedNamed/CutsTheAnswerShort"
  "Shells/ShellTab.LinesAfterTab/BashCompletionPackage"
  "Shells/ShellTab.LinesAfterTab/BashHostcompleteOff"
  "Shells/ShellTab.LinesAfterTab/BashHostcompleteOn"
  "Shells/ShellTab.LinesAfterTab/Elvish"
  "Shells/ShellTab.LinesAfterTab/Fish"
  "Shells/ShellTab.LinesAfterTab/Zsh"
  "Update.DownloadAndArchiveFailures"
  "WorkersNew.RefusesBadTemplatesBeforeWritingAnything"
  PROPERTIES COST 3)
