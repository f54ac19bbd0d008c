# The longer tests: the seconds each took on two cores in a run of the whole suite (the plain build with
# four tests at once, then the address-sanitizer build with two), and for the longest of those that play,
# record or click in real time, a lane.
# ctest starts the dearest tests first, so the long ones do not end up last with the cores idle beside
# them; once a build folder has run its tests, ctest orders by its own measurements
# (Testing/Temporary/CTestCostData.txt) and the seconds here only order the first run.
# The real-time tests mostly wait (a song played through, takes of notes, a window at rest): ten of them
# started together would hold every test slot while the cores idle. They run in three lanes of about
# equal length (a lock each), at most three at once, so the other slots keep the cores busy beside them.
# A listed test fails once it has run six times the longer of its two times (a test that hangs fails
# within minutes, with its output shown), never sooner than every test's bound (ORVANE_TEST_TIMEOUT_SECONDS).
# Read by ctest after the discovered tests; ORVANE_TEST_COST_COLUMN is 0 for the plain build and 1 for
# the sanitized one. A name that no longer exists is passed over.
set(orvane_test_costs
    [=[OrvaneProgramScreen.TheFlatKeyboardStripsButtonsChangeTheNotesHeard]=] 113 262 a
    [=[OrvaneProgramScreen.InSplit2TheEffectsChangeLayerTwosNotesOnly]=] 108 193 b
    [=[OrvaneWindowPlayer.ASongPickedInThePlayerKeepsItsTime]=] 103 114 c
    [=[OrvaneWindowPlayer.TheDemoSongPlaysAtTheLevelItRenders]=] 94 101 c
    [=[OrvaneProgramScreen.DistortionDelayAndHallReverbPickedOnTheScreenAreHeard]=] 83 85 b
    [=[ScreenHarness.TheScreenshotToolWritesEveryScreenWithoutADisplay]=] 81 102 -
    [=[ServerRates/OrvaneLiveSongRates.LiveSongKeepsItsTime/"44100"]=] 64 65 a
    [=[ServerRates/OrvaneLiveSongRates.LiveSongKeepsItsTime/"48000"]=] 64 65 b
    [=[OrvaneWindow.EndsCleanlyRightAfterEachScreenIsOpened]=] 58 78 a
    [=[OrvaneProgramScreen.AVariationSteppedOnThePanelIsHeardAndNamedThereWhileTheProgramKeepsItsName]=] 57 64 b
    [=[HostRates/OfflineHostPresets.EveryFactoryPresetPlaysTheDensePassageBelowMinusOneDbfs/48000]=] 62 23 -
    [=[HostRates/OfflineHostPresets.EveryFactoryPresetPlaysTheDensePassageBelowMinusOneDbfs/96000]=] 60 27 -
    [=[HostRates/OfflineHostPresets.EveryFactoryPresetPlaysTheDensePassageBelowMinusOneDbfs/44100]=] 58 23 -
    [=[Songs/OrvaneHeadlessSongs.LiveSongPlaysAtTheLevelItRenders/"demo"]=] 48 53 c
    [=[OrvaneWindow.KilledAFewSecondsAfterAProgramWasPickedTheNextStartBringsItBack]=] 40 43 a
    [=[FactoryFixture.StepTypedValueAndDragMoveTheParameterByWhatTheCellShowsAndTheSoundFollows]=] 31 32 -
    [=[AllInstruments/FactoryDensePassageTest.EveryProgramStaysBelowFullScaleThroughTheOutputStage/BramelAPiano  # GetParam() = "BramelAPiano"]=] 30 0 -
    [=[UiAssets.TheToolDrawsTheSameBytesOnEveryRun]=] 20 16 -
    [=[AllInstruments/FactoryRepeatabilityTest.EveryProgramRendersOneInputTheSameTwice/BramelAPiano  # GetParam() = "BramelAPiano"]=] 18 27 -
    [=[ScreenshotHarness.EachProgramScreenShowsItsInstrumentsFirstProgram]=] 18 24 -
    [=[Songs/OrvaneHeadlessSongs.LiveSongPlaysAtTheLevelItRenders/"phrase"]=] 17 18 -
    [=[AllInstruments/FactoryLoudnessTest.PhrasesAtTheTargetLoudnessAndHardChordsWithHeadroom/BramelAPiano  # GetParam() = "BramelAPiano"]=] 17 0 -
    [=[SetListApp.SongsOfHostileNumbersLoadPlayAndSaveInRange]=] 16 16 -
    [=[JalvUi.APianoLevelAndAMasterEffectKnobDraggedToTheirMinimumStayThereAfterTheRelease]=] 15 0 -
    [=[FactoryFixture.EveryCellOfEveryProgramAndVariationShowsAValue]=] 13 29 -
    [=[HostRates/OfflineHostPresets.EveryFactoryPresetPlaysAHeldCInTune/96000]=] 11 3 -
    [=[Ardour.AProgramChosenInTheHostSoundsInTheExportAndIsInTheStateAfterTheSessionIsLoadedAgain]=] 11 0 -
    [=[Jalv.RunsThePluginForTenSecondsWithMidiFromAJackClient]=] 11 0 -
    [=[OrvaneWindow.HeaderOpensTheSettingsPopoverAndTheVelocityPane]=] 10 21 -
    [=[OrvaneWindow.OpensItsWindowStepsAProgramStopsInTheBackgroundAndEndsWhenClosed]=] 10 12 -
    [=[SetListApp.PresetSongsLoadIntoTheRealLayersAndProgramChangesSelectSongs]=] 10 10 -
    [=[Lv2Window.LearningKeepsTheLastValidControllerAndTheWindowSeesIt]=] 1 1 -
    [=[ProgramLayerThreads.MainAndSequencerThreadsShareTheLayer]=] 10 10 -
    [=[AllInstruments/FactoryDensePassageTest.EveryProgramStaysBelowFullScaleThroughTheOutputStage/BramelSample  # GetParam() = "BramelSample"]=] 9 0 -
    [=[AllInstruments/FactoryDensePassageTest.EveryProgramStaysBelowFullScaleThroughTheOutputStage/BramelVA  # GetParam() = "BramelVA"]=] 9 0 -
    [=[JackOutput.SineRenderedThroughRtAudioArrivesWholeWithoutXruns]=] 8 8 -
    [=[JalvUi.TheOrgansRotarySetToFastThenSlowStaysAsSet]=] 8 0 -
    [=[ServerRates/OrvaneHeadlessRates.PlaysInTuneFromTheReadyLineAtTheServersRate/"44100"]=] 7 8 -
    [=[ServerRates/OrvaneHeadlessRates.PlaysInTuneFromTheReadyLineAtTheServersRate/"48000"]=] 7 8 -
    [=[ServerRates/OrvaneHeadlessRates.PlaysInTuneFromTheReadyLineAtTheServersRate/"96000"]=] 7 8 -
    [=[AllInstruments/FactoryDensePassageTest.EveryProgramStaysBelowFullScaleThroughTheOutputStage/BramelEPiano  # GetParam() = "BramelEPiano"]=] 7 0 -
    [=[OrvaneRender.DemoSongRendersWholeAndBadFilesAreReported]=] 6 15 -
    [=[SuilUi.TheWindowInAProcessOfItsOwnTalksToItsPluginOverPipes]=] 6 8 -
    [=[OrvaneHeadless.PlaysAgainWhenItsJackServerComesBack]=] 6 7 -
    [=[ScreenshotHarness.LayerEditorsNameTheLoadedPrograms]=] 6 7 -
    [=[TestServers.ClientsOfOneNameOpenAtOnceOnTheServersOfTwoTests]=] 6 3 -
    [=[HostRates/OfflineHostPresets.EveryFactoryPresetPlaysAHeldCInTune/48000]=] 6 2 -
    [=[HostRates/OfflineHostPresets.EveryFactoryPresetPlaysAHeldCInTune/44100]=] 6 2 -
    [=[AllInstruments/FactoryDensePassageTest.EveryProgramStaysBelowFullScaleThroughTheOutputStage/BramelClav  # GetParam() = "BramelClav"]=] 6 0 -
    [=[AllInstruments/FactoryLoudnessTest.PhrasesAtTheTargetLoudnessAndHardChordsWithHeadroom/BramelEPiano  # GetParam() = "BramelEPiano"]=] 6 0 -
    [=[AllInstruments/FactoryDensePassageTest.EveryProgramStaysBelowFullScaleThroughTheOutputStage/BramelOrgan  # GetParam() = "BramelOrgan"]=] 6 0 -
    [=[AllInstruments/FactoryRepeatabilityTest.EveryProgramRendersOneInputTheSameTwice/BramelSample  # GetParam() = "BramelSample"]=] 5 10 -
    [=[MainWindowBinding.BindsTheTwelveTracksAndMakesTheLayersOnce]=] 5 6 -
    [=[OrvaneHeadless.OutputControlChangeLowersAndRestoresTheLevel]=] 5 6 -
    [=[JackOutput.ServerThatGoesAwayStopsTheOutputAsAnInterruption]=] 5 5 -
    [=[StorePageTest.TheTurningBoxStaysBetweenTheTitleAndTheDescription]=] 5 5 -
    [=[GalleryWindow.ADragWithTheMouseTurnsTheKnobAndTheScreenshotShowsTheControls]=] 5 5 -
    [=[AllInstruments/FactoryLoudnessTest.PhrasesAtTheTargetLoudnessAndHardChordsWithHeadroom/BramelVA  # GetParam() = "BramelVA"]=] 5 0 -
    [=[JalvUi.AnEffectTypePickedInTheWindowComesBackFromThePluginBeforeItsDefaultEditsAreSent]=] 5 0 -
    [=[AllInstruments/FactoryLoudnessTest.PhrasesAtTheTargetLoudnessAndHardChordsWithHeadroom/BramelOrgan  # GetParam() = "BramelOrgan"]=] 5 0 -
    [=[AllInstruments/FactoryLoudnessTest.PhrasesAtTheTargetLoudnessAndHardChordsWithHeadroom/BramelClav  # GetParam() = "BramelClav"]=] 5 0 -
    [=[AllInstruments/FactoryLoudnessTest.PhrasesAtTheTargetLoudnessAndHardChordsWithHeadroom/BramelSample  # GetParam() = "BramelSample"]=] 5 0 -
    [=[AllInstruments/FactoryRepeatabilityTest.EveryProgramRendersOneInputTheSameTwice/BramelVA  # GetParam() = "BramelVA"]=] 4 14 -
    [=[OrvaneRender.TwoRendersOfOneSongAreIdenticalOnABusyMachine]=] 4 10 -
    [=[AllInstruments/FactoryRepeatabilityTest.EveryProgramRendersOneInputTheSameTwice/BramelEPiano  # GetParam() = "BramelEPiano"]=] 4 9 -
    [=[SetListApp.MidiFilePlayerPlaysTheDemoSongOnTheRealLayersAndStopsAtItsLength]=] 4 8 -
    [=[ReverbPaths.ChunksGiveTheSamplesOfTheFrameByFramePath]=] 4 7 -
    [=[PackageDownloadTest.RunningProgramInstallsPackagesAndUsesTheBackend]=] 4 7 -
    [=[AcousticPianoPanel.LevelKnobAtTheBottomLowersAHeldNoteOfTheRealEngineBy20dB]=] 4 5 -
    [=[ElectricPianoPanel.ReleaseDragReachesTheRealElectricPiano]=] 4 5 -
    [=[SetListScreen.TheMainWindowsPictureShowsThePage]=] 4 5 -
    [=[ScreenshotHarness.TheMainWindowShowsTheRealProgramAndItsMasterEffects]=] 4 5 -
    [=[SheetScreens.SheetsOverAPageAreOpaqueOnceShown]=] 4 5 -
    [=[CCSettingsScreen.LearnsClearsAndStoresWithTheRealControlLayer]=] 4 5 -
    [=[CCSettingsScreen.OpensAtTheSectionOfTheFirstLayersInstrument]=] 4 5 -
    [=[MasterEffectSound.PickedTypesChangeTheSoundOfTheEditedLayersInstrumentOnly]=] 4 5 -
    [=[MainWindowBinding.TheLayerButtonMovesTheHeaderAndTheLayerEnableRuleMovesTheScreen]=] 4 5 -
    [=[VelocityPane.MarksOnlyTheNotesOfTheLayersCurrentTracks]=] 4 4 -
    [=[SelvanPCMSampleCenter.UnusedSamplesAreDeletedAfterTheGraceTime]=] 4 4 -
    [=[DeveloperMacroEditThreads.StructuralEditsPauseTheRenderingInstance]=] 4 4 -
    [=[SelvanPCMSampleCenter.EndingTheWorkersCollectsAtOnceAndTheNextReleaseStartsThemAgain]=] 4 4 -
    [=[OrvaneWindow.OpensTheVoicingEditorInASecondWindowLetsItGoWhenClosedAndOpensItAgain]=] 3 26 -
    [=[OrvaneHeadless.PlaysIntoJackAndSavesSettingsOnSigterm]=] 3 22 -
    [=[AllInstruments/FactoryRepeatabilityTest.EveryProgramRendersOneInputTheSameTwice/BramelClav  # GetParam() = "BramelClav"]=] 3 7 -
    [=[AllInstruments/FactoryRepeatabilityTest.EveryProgramRendersOneInputTheSameTwice/BramelOrgan  # GetParam() = "BramelOrgan"]=] 3 6 -
    [=[BackendClientTest.ResourcesAreFetchedOnceAndKeptCurrent]=] 3 5 -
    [=[PackageDownloadTest.BadAnswersAndArchivesChangeNothing]=] 3 5 -
    [=[Lv2UiHost.TheWindowReopensAndTwoWindowsEachShowTheirOwnPlugin]=] 3 5 -
    [=[BackendClientTest.SettingsReportKeepsOneObjectPerInstallation]=] 3 5 -
    [=[DeveloperStudioTest.MovingAPluginRowReordersTheTrackWhenTheEngineHasMovedIt]=] 3 5 -
    [=[DeveloperStudioTest.TrackRowOpensTheDeveloperScreenWithTheTrackMarked]=] 3 5 -
    [=[MainWindowHeader.LevelMetersShowThePeakWithTheHeadroom]=] 3 4 -
    [=[BackendClientTest.BoundAsTheHostedServicesOnlyWhenConfigured]=] 3 4 -
    [=[QTGRenderExact.LaneByLaneOscillatorsEqualFrameByFrame]=] 3 4 -
    [=[OrvaneDeveloperHost.DeveloperHostOpensTheStudioAndATracksDeveloperScreen]=] 10 17 -
    [=[OrvaneHeadless.TakesNotesOnItsJackMidiPort]=] 2 6 -
    [=[MainWindowTransportBar.DrivesTheJackTransportOfTheConnectedHost]=] 1 7 -
    [=[OrvaneHeadless.TakesNotesOnItsAlsaSequencerPort]=] 0 17 -
    [=[MidiCiProductThreads.ReceiveThreadReadsWhileTheMainThreadChangesTheApp]=] 0 5 -
)
set(orvane_all_tests "")
get_cmake_property(orvane_variables VARIABLES)
foreach(variable IN LISTS orvane_variables)
    if(variable MATCHES "_TESTS$")
        list(APPEND orvane_all_tests ${${variable}})
    endif()
endforeach()
set(orvane_cost_suites "")
# The longest a listed test takes, plain or sanitized (the two columns after its name), into `longest`.
macro(orvane_cost_longest_ at)
    math(EXPR column "${at} + 1")
    list(GET orvane_test_costs ${column} longest)
    math(EXPR column "${at} + 2")
    list(GET orvane_test_costs ${column} sanitized)
    if(sanitized GREATER longest)
        set(longest ${sanitized})
    endif()
endmacro()

list(LENGTH orvane_test_costs orvane_cost_count)
math(EXPR orvane_cost_last "${orvane_cost_count} - 1")
foreach(at RANGE 0 ${orvane_cost_last} 4)
    list(GET orvane_test_costs ${at} name)
    list(FIND orvane_all_tests "${name}" found)
    if(found EQUAL -1)
        # In the sanitized run most tests run inside their suite's test (cmake/OrvaneSuiteTests.cmake): their
        # seconds count there.
        string(REGEX MATCH "^[^.]*[.]" suite "${name}")
        if(suite AND DEFINED "ORVANE_SUITE_TEST_${suite}")
            if(NOT DEFINED "orvane_suite_cost_${suite}")
                set("orvane_suite_cost_${suite}" 0)
                set("orvane_suite_longest_${suite}" 0)
                list(APPEND orvane_cost_suites "${suite}")
            endif()
            math(EXPR column "${at} + 1 + ${ORVANE_TEST_COST_COLUMN}")
            list(GET orvane_test_costs ${column} cost)
            math(EXPR "orvane_suite_cost_${suite}" "${orvane_suite_cost_${suite}} + ${cost}")
            orvane_cost_longest_(${at})
            math(EXPR "orvane_suite_longest_${suite}" "${orvane_suite_longest_${suite}} + ${longest}")
        endif()
        continue()
    endif()
    math(EXPR column "${at} + 1 + ${ORVANE_TEST_COST_COLUMN}")
    list(GET orvane_test_costs ${column} cost)
    if(cost GREATER 0)
        set_tests_properties("${name}" PROPERTIES COST ${cost})
    endif()
    orvane_cost_longest_(${at})
    math(EXPR timeout "6 * ${longest}")
    if(timeout GREATER ORVANE_TEST_TIMEOUT_SECONDS)
        set_tests_properties("${name}" PROPERTIES TIMEOUT ${timeout})
    endif()
    math(EXPR column "${at} + 3")
    list(GET orvane_test_costs ${column} lane)
    if(NOT lane STREQUAL "-")
        set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "orvane-realtime-lane-${lane}")
    endif()
endforeach()
# A suite's test starts by its listed tests' seconds and its number of tests, and gets six times the listed
# tests' longer times on top of its own bound.
foreach(suite IN LISTS orvane_cost_suites)
    math(EXPR cost "${ORVANE_SUITE_COUNT_${suite}} + ${orvane_suite_cost_${suite}}")
    math(EXPR timeout "${ORVANE_TEST_TIMEOUT_SECONDS} + 10 * ${ORVANE_SUITE_COUNT_${suite}} + 6 * ${orvane_suite_longest_${suite}}")
    set_tests_properties("${ORVANE_SUITE_TEST_${suite}}" PROPERTIES COST ${cost} TIMEOUT ${timeout})
endforeach()
