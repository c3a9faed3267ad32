# Bank statements: the statement CSV reader, the store of imported statement lines and the
# guess of an expense category from a line's words.
target_sources(core_stores PRIVATE
    StatementCSV.cpp StatementCSV.h StatementCSVParts.h
    StatementTokenizer.cpp StatementDates.cpp StatementAmounts.cpp
    BankFeedStore.cpp BankFeedStore.h
    ExpenseCategoryGuess.cpp ExpenseCategoryGuess.h
)
