// The GTK web view window lands here.
