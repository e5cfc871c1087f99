// Shared by the browser tests: Debian's Chromium, the documents as the
// program builds them, and recorders in place of the page bridge.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const ecrireDocuments = process.env.ECRIRE_DOCUMENTS;
if (!ecrireDocuments) throw new Error('ECRIRE_DOCUMENTS must name the ecrire_documents program (ctest sets it)');

export const HOTE_EXEMPLE = process.env.TALVORA_HOTE_EXEMPLE ?? '';
export const artefacts = new URL('./artefacts/', import.meta.url);
mkdirSync(artefacts, { recursive: true });

const axe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The window's default size.
export const TAILLE = { width: 1280, height: 860 };

export const PONT = ['tlSonder', 'tlDetecter', 'tlEnregistrer', 'tlReessayer', 'tlChanger'];

// Opens one browser for the test file and a folder for its documents.
export function navigateur() {
  const etat = {};
  before(async () => {
    etat.dossier = mkdtempSync(join(tmpdir(), 'talvora-pages-'));
    etat.navigateur = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
  });
  after(async () => {
    await etat.navigateur?.close();
    if (etat.dossier) rmSync(etat.dossier, { recursive: true, force: true });
  });
  let numero = 0;
  // Writes the document that the builder `ecran` makes of `texte`; gives its file address.
  etat.document = (ecran, texte) => {
    const fichier = join(etat.dossier, `${ecran}-${++numero}.html`);
    execFileSync(ecrireDocuments, [fichier, ecran, texte]);
    return pathToFileURL(fichier).href;
  };
  // Opens the document in a fresh page whose bridge functions only record
  // their calls, under Playwright's fake clock unless told otherwise.
  etat.ouvrir = async (ecran, texte, { mouvementReduit = false, taille = TAILLE, horloge = true } = {}) => {
    const contexte = await etat.navigateur.newContext({
      viewport: taille,
      reducedMotion: mouvementReduit ? 'reduce' : 'no-preference',
    });
    const page = await contexte.newPage();
    page.requetes = [];
    page.on('request', (r) => page.requetes.push(r.url()));
    await page.addInitScript((noms) => {
      window.__appels = [];
      for (const nom of noms) {
        window[nom] = (...args) => {
          window.__appels.push([nom, ...args]);
          return Promise.resolve(null);
        };
      }
    }, PONT);
    if (horloge) {
      // Paused: time moves only when a test says so.
      await page.clock.install({ time: 0 });
      await page.clock.pauseAt(1000);
    }
    await page.goto(etat.document(ecran, texte));
    return page;
  };
  return etat;
}

export const appels = (page) => page.evaluate(() => window.__appels);

// Violations of serious or critical impact found by axe-core in the page.
// axe-core schedules its work with timers: run it on a page without the fake clock.
export async function violationsGraves(page) {
  await page.addScriptTag({ content: axe });
  const resultat = await page.evaluate(() => window.axe.run(document));
  return resultat.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
}

export async function capture(page, nom) {
  await page.screenshot({ path: new URL(`${nom}.png`, artefacts).pathname });
}
