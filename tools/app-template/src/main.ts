// The application's page script. Corvanix (the native services) and CorvanixMe (this window) are
// typed by types/corvanix.d.ts; modern syntax is lowered for the engine by scripts/build.mjs.

interface Note {
  when: string;
  text: string;
}

interface Welcome {
  greeting: string;
  tip: string;
}

const me = CorvanixMe;
const dataFolder = Corvanix.path.getDataLocation();
const dataFile = dataFolder + '/notes.json';

function element<T extends HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

function loadNotes(): Note[] {
  if (!Corvanix.file.isExits(dataFile)) return [];
  try {
    return JSON.parse(String(Corvanix.file.readString(dataFile, 'UTF-8'))) as Note[];
  } catch (e) {
    console.warn('unreadable notes file, starting afresh', e);
    return [];
  }
}

function saveNotes(notes: Note[]): void {
  Corvanix.dir.mkpath(dataFolder);
  // write() ends the text with a line break, which JSON does not mind.
  Corvanix.file.write(dataFile, JSON.stringify(notes), 'UTF-8');
}

function render(notes: Note[]): void {
  const body = element<HTMLTableSectionElement>('notes');
  body.innerHTML = '';
  for (const { when, text } of notes) {
    const row = body.insertRow();
    row.insertCell().textContent = when;
    row.insertCell().textContent = text;
  }
}

async function start(): Promise<void> {
  // The frameless window: the page draws its own title bar.
  element('titlebar').addEventListener('mousedown', (event) => {
    if ((event.target as HTMLElement).tagName !== 'BUTTON') me.move();
  });
  element('minimise').addEventListener('click', () => me.showMinimized());
  element('close').addEventListener('click', () => me.close());

  const welcome = (await (await fetch('welcome.json')).json()) as Welcome;
  element('welcome').textContent = `${welcome.greeting}. ${welcome.tip}`;
  element('where').textContent = dataFile;

  const notes = loadNotes();
  render(notes);
  element<HTMLFormElement>('note-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const input = element<HTMLInputElement>('note');
    const text = input.value.trim();
    if (!text) return;
    notes.push({ when: new Date().toLocaleString(), text });
    saveNotes(notes);
    render(notes);
    input.value = '';
  });
  console.log('ready', { notes: notes.length });
}

me.setDialogWH(720, 480);
me.centerAvail();
me.show();
start().catch((error) => console.error('start failed', error));
