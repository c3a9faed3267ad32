#pragma once

#include "models/Date.h"
#include "models/StudioDocument.h"

#include <QLocale>
#include <QString>

// The Studio's texts and its few formats, so tests read exactly what a user sees.
namespace StudioText {

// Library.
QString studioTitle();       // "Studio"
QString backToHome();        // "Back to Home"
QString newDocument();       // "New document"
QString searchPlaceholder(); // "Search documents..."
QString allProjects();       // "All Projects"
QString allClients();        // "All Clients"
QString gridLayout();        // "Grid"
QString listLayout();        // "List"
QString emptyTitle();        // "No documents yet"
QString emptyDetail();       // "Press + to create your first document"
QString untitled();          // "Untitled"
QString emptyDocument();     // "Empty document"
QString open();              // "Open"
QString deleteLabel();       // "Delete"
QString cancel();            // "Cancel"
QString deleteDocument();    // "Delete document"

// Read view.
QString backLabel();     // "Studio"
QString edit();          // "Edit"
QString deleteTitle();   // "Delete this document?"
QString deleteMessage(); // "This cannot be undone."
QString readyTitle();    // "This document is ready for you."
QString readyDetail();   // "Choose Edit to start writing."
QString updated(Date updatedAt, Date now, const QLocale& locale); // "Updated 3 hours ago"
// "3 hr. ago": the abbreviated phrase of cards and rows.
QString relativeShort(Date updatedAt, Date now, const QLocale& locale);
QString typeLabel(StudioDocument::DocumentType type);
QString typeSymbol(StudioDocument::DocumentType type);

// Editors.
QString done();                  // "Done"
QString save();                  // "Save"
QString editDocument();          // "Edit document"
QString noClient();              // "No client"
QString noProject();             // "No project"
QString changedElsewhereTitle(); // "This document changed elsewhere"
QString changedElsewhereText();
QString keepMine();      // "Save My Version"
QString discardTitle();  // "Discard your changes?"
QString discardText();   // "Your edits to this document haven’t been saved."
QString discard();       // "Discard"
QString keepEditing();   // "Keep Editing"
QString fileNotAdded();  // "File couldn’t be added"
QString fileNotOpened(); // "File couldn’t be opened"
QString tryAgain();      // "Please try again."
QString ok();            // "OK"

// Tables and files.
QString column();                        // "Column"
QString columnPlaceholder(int position); // "Column 2"
QString addRow();                        // "Add row"
QString addColumn();                     // "Add column"
QString moveTableUp();                   // "Move table up"
QString moveTableDown();                 // "Move table down"
QString removeTable();                   // "Remove table"
QString moveLeft();                      // "Move left"
QString moveRight();                     // "Move right"
QString moveUp();                        // "Move up"
QString moveDown();                      // "Move down"
QString duplicate();                     // "Duplicate"
QString files();                         // "Files"
QString waitingToSync();                 // "Waiting to sync"
QString closePreview();                  // "Close"
QString fileSize(qint64 bytes, const QLocale& locale);
QString removeFile(); // "Remove file"

// Names for assistive tools of what shows no words of its own; positions count from 1.
QString documentText();                // "Document text"
QString table();                       // "Table"
QString columnTitleName(int position); // "Column 2 title"
QString columnMenuName(int position);  // "Column 2 options"
QString rowMenuName(int position);     // "Row 3 options"
QString cellName(int row, int column); // "Row 3, column 2"

} // namespace StudioText
